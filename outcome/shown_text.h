// Text from outside (a file's tags, a tune's name and signature, a path a user typed, a word of
// source in an error) as it is safe to show on a terminal: control characters, which could move
// the cursor, retitle the window or switch screens, the bidirectional controls (U+202A..U+202E,
// U+2066..U+2069), which could turn the rest of a line around so that it reads as something it
// is not, and bytes that are not UTF-8 shown as \xNN (a control of several bytes byte by byte);
// valid UTF-8 kept, so that names in any script read as written; and the whole cut to a length
// with "..." where it is cut, so that a line stays one line.
#ifndef FMTUNE_OUTCOME_SHOWN_TEXT_H
#define FMTUNE_OUTCOME_SHOWN_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The length of a UTF-8 character starting at `i` that is safe to show (printable, not a C1
// control nor a bidirectional one), or 0.
inline size_t shownCharacterLength(const std::string& text, size_t i) {
    const auto at = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = at(i);
    if (lead >= 0x20 && lead < 0x7F) {
        return 1;
    }
    size_t length = 0;
    uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (at(i + k) & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool overlong = code < least[length];
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const bool c1Control = code < 0xA0;
    const bool bidiControl =
        (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
    return overlong || surrogate || c1Control || bidiControl || code > 0x10FFFF ? 0 : length;
}

inline std::string shownText(const std::string& text, size_t mostCharacters = 160) {
    std::string shown;
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++characters) {
        if (characters == mostCharacters) {
            return shown + "...";
        }
        const size_t length = shownCharacterLength(text, i);
        if (length == 0) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<uint8_t>(text[i]));
            shown += escaped;
            ++i;
        } else {
            shown.append(text, i, length);
            i += length;
        }
    }
    return shown;
}

#endif
