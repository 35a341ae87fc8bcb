/*
 * Decodes the GD3 tag in a VGM file's bytes into the UTF-8 title, game and author of a
 * RegisterLog. readGd3Tag first checks that the tag's header and stated text length fit in the
 * file, then reads the eleven texts in order with one shared offset. readText takes one code point
 * at a time from codePointAt and hands it to appendUtf8 until a zero ends the text. Refusals carry
 * the offset where the tag went wrong.
 */
#include "playback/log_readers/vgm_tag.h"

#include <cstring>
#include <string>

#include "playback/logs/log_bytes.h"

namespace {

constexpr size_t tagHeader = 12;
constexpr size_t textCount = 11;

// The first byte's high bits tell how many bytes follow, with six payload bits in each: U+00E9
// becomes C3 A9.
void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// The code point whose UTF-16 units begin at `at`, which moves past them; a lone half of a
// surrogate pair becomes U+FFFD.
uint32_t codePointAt(const uint8_t* data, size_t end, size_t& at) {
    const uint32_t unit = readLe16(data + at);
    at += 2;
    if (unit >= 0xD800 && unit < 0xDC00 && at + 2 <= end) {
        const uint32_t low = readLe16(data + at);
        // The second unit is left unread, so the next call decodes it by itself: D83D 0041 gives
        // U+FFFD, then "A".
        if (low < 0xDC00 || low >= 0xE000) {
            return 0xFFFD;
        }
        at += 2;
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    return unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit;
}

// One zero-terminated text from `at`, which moves past its terminator; false when `end` comes
// first.
bool readText(const uint8_t* data, size_t end, size_t& at, std::string& text) {
    while (at + 2 <= end) {
        const uint32_t code = codePointAt(data, end, at);
        if (code == 0) {
            return true;
        }
        appendUtf8(text, code);
    }
    return false;
}

}  // namespace

Refusal readGd3Tag(const uint8_t* data, size_t size, size_t start, RegisterLog& log) {
    if (start + tagHeader > size) {
        return Refusal::at(start, "the GD3 tag's header runs past the end of the file");
    }
    if (std::memcmp(data + start, "Gd3 ", 4) != 0) {
        return Refusal::at(start, "the GD3 offset does not point at a GD3 tag");
    }
    const uint32_t length = readLe32(data + start + 8);
    const size_t textStart = start + tagHeader;
    // Compared by subtraction, which the header check above keeps from wrapping, so a huge length
    // cannot overflow a sum.
    if (length > size - textStart) {
        return Refusal::at(start + 8, "the GD3 tag's texts (" + std::to_string(length) +
                                          " bytes) run past the end of the file");
    }
    const size_t end = textStart + length;
    std::string texts[textCount];
    size_t at = textStart;
    for (std::string& text : texts) {
        if (!readText(data, end, at, text)) {
            return Refusal::at(at, "the GD3 tag's texts are not all terminated within its length");
        }
    }
    // Assigned only after all eleven texts were read, so a refused tag leaves `log` as it was.
    log.title = texts[0].empty() ? texts[1] : texts[0];
    log.game = texts[2].empty() ? texts[3] : texts[2];
    log.author = texts[6].empty() ? texts[7] : texts[6];
    return Refusal();
}
