/*
 * Converts single fields between their stored bytes and their source spelling. Readers and writers
 * work from the same name tables, so a change to a table changes both directions together. The
 * readers take the complete text of one field and give no value if any part of it is wrong; the
 * writers mask off bits that are not theirs or escape what has no plain spelling.
 */
#include "authoring/source_syntax.h"

#include <cstring>

namespace authoring::syntax {

namespace {

// Semitone names from C; the note byte counts from C# (1) up to the C an octave higher (12).
const char* const semitoneNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                       "F#", "G-", "G#", "A-", "A#", "B-"};
// The position in the table is the stored two-bit value, so the order must stay.
const char* const panningNames[4] = {"both", "right", "left", "none"};
const char operatorFlagLetters[4] = {'T', 'V', 'S', 'K'};

}  // namespace

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

int gridColumns(BlockKind kind) {
    switch (kind) {
        case BlockKind::Pattern:
            return 9;
        case BlockKind::InstrumentRiff:
            return 5;
        case BlockKind::ChannelRiff:
            return 1;
    }
    return 0;
}

std::string noteText(uint8_t noteValue) {
    const uint8_t note = noteValue & 0x0F;
    const int block = (noteValue >> 4) & 7;
    if (note >= 1 && note <= 12) {
        // The remainder sends note 12 to index 0, the C, which belongs to the next octave up. Byte
        // 34 is note 4 of block 3 and gives "E-3". The highest octave is 7 + 1 = 8, still one
        // digit.
        const int semitone = note % 12;  // note 12 is the C that ends the block
        const int octave = note == 12 ? block + 1 : block;
        return std::string(semitoneNames[semitone]) + static_cast<char>('0' + octave);
    }
    // Only 0F itself is a key off; 1F has the same low half but is written "%1F", so its block
    // bits are kept.
    if (noteValue == 15)
        return keyOffNote;
    return "%" + hex2(noteValue);
}

std::optional<uint8_t> parseNote(const std::string& text) {
    if (text == keyOffNote)
        return uint8_t{15};
    if (text.size() == 3 && text[0] == '%') {
        const auto value = parseHex2(text.substr(1));
        // Bit 7 is not part of the note field, so "%80" and above are refused. Values that have a
        // name are accepted too: "%3C" reads the same as "C-4".
        if (value && *value <= 0x7F)
            return value;
        return std::nullopt;
    }
    if (text.size() != 3 || text[2] < '0' || text[2] > '8')
        return std::nullopt;
    const std::string name = text.substr(0, 2);
    for (int semitone = 0; semitone < 12; ++semitone) {
        if (name != semitoneNames[semitone])
            continue;
        const int octave = text[2] - '0';
        const int note = semitone == 0 ? 12 : semitone;
        const int block = semitone == 0 ? octave - 1 : octave;
        // Octave 8 exists only as the C that ends block 7, so "C-8" gives 7C while "C#8" is
        // refused. "C-0" would need block -1 and is refused as well.
        if (block < 0 || block > 7)
            return std::nullopt;
        return static_cast<uint8_t>((block << 4) | note);
    }
    return std::nullopt;
}

std::string hex2(uint8_t value) {
    const char* digits = "0123456789ABCDEF";
    return {digits[value >> 4], digits[value & 15]};
}

std::optional<uint8_t> parseHex2(const std::string& text) {
    if (text.size() != 2)
        return std::nullopt;
    const int high = hexDigit(text[0]);
    const int low = hexDigit(text[1]);
    if (high < 0 || low < 0)
        return std::nullopt;
    return static_cast<uint8_t>(high << 4 | low);
}

std::optional<uint16_t> parseHex4(const std::string& text) {
    if (text.size() != 4)
        return std::nullopt;
    const auto high = parseHex2(text.substr(0, 2));
    const auto low = parseHex2(text.substr(2, 2));
    if (!high || !low)
        return std::nullopt;
    return static_cast<uint16_t>(*high << 8 | *low);
}

std::optional<uint32_t> parseDecimal(const std::string& text, uint32_t limit) {
    // Ten digits are enough for any 32-bit value and cannot overflow the 64-bit sum, so the limit
    // is compared only once, after the loop. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > limit)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

const char* panningName(uint8_t value) {
    // The mask lets callers pass a shifted byte with other bits still above the value.
    return panningNames[value & 3];
}

std::optional<uint8_t> parsePanning(const std::string& text) {
    for (uint8_t value = 0; value < 4; ++value) {
        if (text == panningNames[value])
            return value;
    }
    return std::nullopt;
}

std::string operatorFlagsText(uint8_t flags) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // Runs from bit 7 down to bit 4, so A0 gives "T.S.". The low half of the byte is ignored.
        text += (flags & (0x80 >> i)) != 0 ? operatorFlagLetters[i] : '.';
    }
    return text;
}

// Each letter counts only in its own position: "T.S." gives A0, but "ST.." is refused. The low
// four bits of the result are clear.
std::optional<uint8_t> parseOperatorFlags(const std::string& text) {
    if (text.size() != 4)
        return std::nullopt;
    uint8_t flags = 0;
    for (int i = 0; i < 4; ++i) {
        if (text[static_cast<size_t>(i)] == operatorFlagLetters[i]) {
            flags = static_cast<uint8_t>(flags | (0x80 >> i));
        } else if (text[static_cast<size_t>(i)] != '.') {
            return std::nullopt;
        }
    }
    return flags;
}

std::string quote(const Bytes& bytes) {
    std::string text = "\"";
    for (uint8_t byte : bytes) {
        if (byte == '"' || byte == '\\') {
            text += '\\';
            text += static_cast<char>(byte);
        } else if (byte >= 0x20 && byte <= 0x7E) {
            text += static_cast<char>(byte);
        } else {
            // The escape has exactly two digits, so a digit or letter that follows it in the
            // string is not taken into it.
            text += "\\x" + hex2(byte);
        }
    }
    return text + "\"";
}

}  // namespace authoring::syntax
