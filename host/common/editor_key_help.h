// The editor's keys as the view lists them on '?' and fmtune edit --help prints them (and so
// the manual page): one list, so that they cannot say different things.
#ifndef FMTUNE_HOST_COMMON_EDITOR_KEY_HELP_H
#define FMTUNE_HOST_COMMON_EDITOR_KEY_HELP_H

#include <string>
#include <vector>

struct KeyHelp {
    const char* keys;
    const char* does;
};

// Headings have an empty `does`.
const std::vector<KeyHelp>& editorKeyHelp();

// The list as lines of text, the keys in a column `keyWidth` wide.
std::vector<std::string> editorKeyHelpLines(size_t keyWidth = 22);

#endif
