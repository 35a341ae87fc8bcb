// How source text is shown inside a message. A message is one short line whatever the source
// holds, and a terminal that prints it is not steered by it.
#ifndef FMTUNE_AUTHORING_SOURCE_ECHO_H
#define FMTUNE_AUTHORING_SOURCE_ECHO_H

#include <cstddef>
#include <string>

namespace authoring {

// How much of a word a message shows, in characters on the screen; an escape counts its four.
constexpr size_t echoedWordLimit = 40;

// A word of the source in single quotes, as a message shows it. Printable ASCII and UTF-8
// characters stand for themselves, a backslash is "\\", and every other byte is "\xHH": control
// bytes, bytes that are not UTF-8, and the characters that would move or reorder the text around
// them (C1 controls, line and paragraph separators, direction marks and overrides, the byte order
// mark). A longer word is cut once that much of it is shown, with no character or
// escape cut in two, marked "..." and followed by its length: 'abc...' (100000 bytes).
std::string echoWord(const std::string& word);

}  // namespace authoring

#endif
