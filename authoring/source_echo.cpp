#include "authoring/source_echo.h"

#include <cstdint>

#include "authoring/source_syntax.h"

namespace authoring {

namespace {

// The length of the UTF-8 sequence that starts at `at` and the character it encodes, or 0 when
// the bytes there are not one: overlong forms, surrogates and values past U+10FFFF are not.
size_t utf8Sequence(const std::string& text, size_t at, uint32_t& character) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    size_t length = 0;
    uint32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        character = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        character = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        character = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        character = character << 6 | (byte(at + i) & 0x3Fu);
    }
    if (character < minimum || character > 0x10FFFF ||
        (character >= 0xD800 && character <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// Characters that a terminal acts on, or that break, move or reorder the line they are in.
bool steersText(uint32_t character) {
    return (character >= 0x80 && character <= 0x9F) || character == 0x061C || character == 0x200E ||
           character == 0x200F || (character >= 0x2028 && character <= 0x202E) ||
           (character >= 0x2066 && character <= 0x2069) || character == 0xFEFF;
}

}  // namespace

std::string echoWord(const std::string& word) {
    std::string shown = "'";
    size_t width = 0;  // characters shown, four for an escape
    size_t at = 0;
    while (at < word.size() && width < echoedWordLimit) {
        const auto byte = static_cast<uint8_t>(word[at]);
        uint32_t character = 0;
        const size_t length = byte >= 0x80 ? utf8Sequence(word, at, character) : 0;
        if (byte == '\\') {
            shown += "\\\\";
            width += 2;
            ++at;
        } else if (byte >= 0x20 && byte <= 0x7E) {
            shown += word[at++];
            ++width;
        } else if (length != 0 && !steersText(character)) {
            shown.append(word, at, length);
            ++width;
            at += length;
        } else {
            // A character that is shown escaped is escaped whole, not cut in the middle.
            const size_t bytes = length != 0 ? length : 1;
            for (size_t i = 0; i < bytes; ++i)
                shown += "\\x" + syntax::hex2(static_cast<uint8_t>(word[at + i]));
            width += 4 * bytes;
            at += bytes;
        }
    }
    if (at == word.size())
        return shown + "'";
    return shown + "...' (" + std::to_string(word.size()) + " bytes)";
}

}  // namespace authoring
