/*
 * Parses a whole VGM image into a RegisterLog in one pass, collecting the OPL writes with the
 * sample time of each. readVgmLog settles the bounds first: the data start decides which header
 * fields exist, and the end-of-file offset and the GD3 tag decide where the commands must stop.
 * The walk then keeps a running time from commandWait and steps by commandLength, noting the loop
 * point on its way. The chip, the length and whether the loop stands are settled last, since they
 * depend on what the walk found. The first fault ends the read with its offset.
 */
#include "playback/logs/vgm_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "playback/logs/log_bytes.h"

namespace {

constexpr uint32_t minimumHeader = 0x40;
constexpr uint32_t newestVersion = 0x171;
// The end-of-file, GD3, loop and data offsets count from their own field, not from the start of
// the file: 0x0C stored at 0x34 puts the commands at 0x40.
constexpr uint32_t eofField = 0x04;
constexpr uint32_t versionField = 0x08;
constexpr uint32_t gd3Field = 0x14;
constexpr uint32_t totalSamplesField = 0x18;
constexpr uint32_t loopField = 0x1C;
constexpr uint32_t dataOffsetField = 0x34;
constexpr uint32_t ym3812ClockField = 0x50;
constexpr uint32_t ymf262ClockField = 0x5C;
// Bit 30 of a clock asks for a second chip of the kind, bit 31 picks a variant; neither is Hz.
constexpr uint32_t clockMask = 0x3FFFFFFF;

// The chips a header can name by a clock, with the version that brought the field, so that a
// log for none of the OPLs can say what it is for.
struct ChipField {
    uint32_t offset;
    uint32_t since;
    const char* name;
};
constexpr ChipField chipFields[] = {
    {0x0C, 0x100, "SN76489"},    {0x10, 0x100, "YM2413"},  {0x2C, 0x110, "YM2612"},
    {0x30, 0x110, "YM2151"},     {0x38, 0x151, "SegaPCM"}, {0x40, 0x151, "RF5C68"},
    {0x44, 0x151, "YM2203"},     {0x48, 0x151, "YM2608"},  {0x4C, 0x151, "YM2610"},
    {0x50, 0x151, "YM3812"},     {0x54, 0x151, "YM3526"},  {0x58, 0x151, "Y8950"},
    {0x5C, 0x151, "YMF262"},     {0x60, 0x151, "YMF278B"}, {0x64, 0x151, "YMF271"},
    {0x68, 0x151, "YMZ280B"},    {0x6C, 0x151, "RF5C164"}, {0x70, 0x151, "PWM"},
    {0x74, 0x151, "AY8910"},     {0x80, 0x161, "GameBoy"}, {0x84, 0x161, "NES APU"},
    {0x88, 0x161, "MultiPCM"},   {0x8C, 0x161, "uPD7759"}, {0x90, 0x161, "OKIM6258"},
    {0x98, 0x161, "OKIM6295"},   {0x9C, 0x161, "K051649"}, {0xA0, 0x161, "K054539"},
    {0xA4, 0x161, "HuC6280"},    {0xA8, 0x161, "C140"},    {0xAC, 0x161, "K053260"},
    {0xB0, 0x161, "Pokey"},      {0xB4, 0x161, "QSound"},  {0xB8, 0x171, "SCSP"},
    {0xC0, 0x171, "WonderSwan"}, {0xC4, 0x171, "VSU"},     {0xC8, 0x171, "SAA1099"},
    {0xCC, 0x171, "ES5503"},     {0xD0, 0x171, "ES5506"},  {0xD8, 0x171, "X1-010"},
    {0xDC, 0x171, "C352"},       {0xE0, 0x171, "GA20"},
};

struct Header {
    const uint8_t* data;
    uint32_t version;
    size_t dataStart;
    // A field exists when the version has it and it lies before the commands; in older or
    // shorter headers those bytes are something else.
    uint32_t field(uint32_t offset, uint32_t since) const {
        // A 1.51 file with its commands at 0x40 has no YM3812 clock: 0x50 + 4 lies past 0x40, so
        // the result is 0, the same as a clock left unset.
        if (version < since || offset + 4 > dataStart) {
            return 0;
        }
        return readLe32(data + offset);
    }
};

// Bytes a command takes, its own included; 0 for a command 1.71 does not define. Data blocks
// (0x67) carry their own length.
size_t commandLength(uint8_t command, uint32_t version) {
    if (command >= 0x30 && command <= 0x3F) {
        return 2;
    }
    if (command >= 0x40 && command <= 0x4E) {
        return version >= 0x160 ? 3 : 2;  // one operand until 1.60, two since
    }
    if (command == 0x4F || command == 0x50) {
        return 2;
    }
    if ((command >= 0x51 && command <= 0x5F) || command == 0x61) {
        return 3;
    }
    if (command == 0x62 || command == 0x63 || command == 0x66 ||
        (command >= 0x70 && command <= 0x8F)) {
        return 1;
    }
    if (command == 0x68) {
        return 12;
    }
    switch (command) {
        case 0x90:
        case 0x91:
        case 0x95:
            return 5;
        case 0x92:
            return 6;
        case 0x93:
            return 11;
        case 0x94:
            return 2;
        default:
            break;
    }
    if (command >= 0xA0 && command <= 0xBF) {
        return 3;
    }
    if (command >= 0xC0 && command <= 0xDF) {
        return 4;
    }
    if (command >= 0xE0) {
        return 5;
    }
    // Reached by undefined codes such as 0x20 or 0x96, and by 0x67, whose length the walk works
    // out itself.
    return 0;
}

// Samples a command waits after it is carried out.
uint32_t commandWait(uint8_t command, const uint8_t* operands) {
    // The one case that reads operands, so the caller must have checked the command's length
    // first.
    if (command == 0x61) {
        return readLe16(operands);
    }
    if (command == 0x62) {
        // One frame at 60 Hz, 44100 / 60; 0x63 below is one at 50 Hz, 44100 / 50.
        return 735;
    }
    if (command == 0x63) {
        return 882;
    }
    if (command >= 0x70 && command <= 0x7F) {
        // The low digit plus one: 0x70 waits 1 sample, 0x7F waits 16.
        return static_cast<uint32_t>(command - 0x70) + 1;
    }
    if (command >= 0x80 && command <= 0x8F) {
        return static_cast<uint32_t>(command - 0x80);  // a DAC write that waits 0..15 after
    }
    return 0;
}

// Expects a code point up to U+10FFFF that is no surrogate half, as readGd3 passes it. Each byte
// after the first holds six bits: U+3042 becomes E3 81 82.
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

// The GD3 tag: "Gd3 ", its version, the byte length of its texts, then eleven zero-terminated
// UTF-16LE texts: title, title in Japanese, game, game in Japanese, system, system in Japanese,
// author, author in Japanese, date, who converted it, notes.
LogError readGd3(const uint8_t* data, size_t size, size_t start, RegisterLog& log) {
    // `size` is the end-of-file offset the caller passes, not the buffer's size. This check also
    // keeps the subtraction below from wrapping.
    if (start + 12 > size) {
        return logError(start, "the GD3 tag's header runs past the end of the file");
    }
    if (std::memcmp(data + start, "Gd3 ", 4) != 0) {
        return logError(start, "the GD3 offset does not point at a GD3 tag");
    }
    const uint32_t length = readLe32(data + start + 8);
    const size_t textStart = start + 12;
    if (length > size - textStart) {
        return logError(start + 8, "the GD3 tag's texts (" + std::to_string(length) +
                                       " bytes) run past the end of the file");
    }
    const size_t end = textStart + length;
    std::string texts[11];
    size_t at = textStart;
    for (std::string& text : texts) {
        bool terminated = false;
        while (at + 2 <= end) {
            uint32_t unit = readLe16(data + at);
            at += 2;
            if (unit == 0) {
                terminated = true;
                break;
            }
            if (unit >= 0xD800 && unit < 0xDC00 && at + 2 <= end) {
                const uint32_t low = readLe16(data + at);
                if (low >= 0xDC00 && low < 0xE000) {
                    at += 2;
                    // Each half gives ten bits: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                } else {
                    unit = 0xFFFD;
                }
            } else if (unit >= 0xD800 && unit < 0xE000) {
                unit = 0xFFFD;  // a lone half of a surrogate pair
            }
            appendUtf8(text, unit);
        }
        if (!terminated) {
            return logError(at, "the GD3 tag's texts are not all terminated within its length");
        }
    }
    // The English texts, else the Japanese ones.
    log.title = texts[0].empty() ? texts[1] : texts[0];
    log.game = texts[2].empty() ? texts[3] : texts[2];
    log.author = texts[6].empty() ? texts[7] : texts[6];
    return LogError{};
}

// Lists every chip in the table with a nonzero clock, the YM3812 and YMF262 among them; the result
// means other chips only where both of those clocks are 0, the one case the caller uses it in.
std::string otherChips(const Header& header) {
    std::string names;
    for (const ChipField& chip : chipFields) {
        if ((header.field(chip.offset, chip.since) & clockMask) != 0) {
            names += (names.empty() ? "" : ", ") + std::string(chip.name);
        }
    }
    return names;
}

}  // namespace

// `log` is reset at the start, and on failure keeps what was filled in up to the fault, so it is
// of use only when no error comes back.
LogError readVgmLog(const uint8_t* data, size_t size, RegisterLog& log) {
    log = RegisterLog{};
    log.format = RegisterLog::Format::Vgm;
    log.timeRate = 44100;
    if (size < minimumHeader) {
        return logError(size, "bad header: shorter than the 64 bytes of a VGM header");
    }
    Header header{data, readLe32(data + versionField), minimumHeader};
    if (header.version < 0x100 || header.version > newestVersion) {
        return logError(versionField,
                        "bad header: version " + hexText(header.version) + " is not 1.00 to 1.71");
    }
    log.version = static_cast<uint16_t>(header.version);
    // Versions before 1.50, and a zero offset, keep the commands at 0x40.
    if (header.version >= 0x150 && readLe32(data + dataOffsetField) != 0) {
        // Added in 64 bits so that an offset near 0xFFFFFFFF cannot wrap back into range.
        const uint64_t start = uint64_t{dataOffsetField} + readLe32(data + dataOffsetField);
        if (start < minimumHeader || start > size) {
            return logError(dataOffsetField, "bad header: the data offset " + hexText(start) +
                                                 " is outside the file");
        }
        header.dataStart = static_cast<size_t>(start);
    }
    // Bytes past this offset are ignored; an end before the commands is refused, which also keeps
    // dataEnd - at in the walk from wrapping.
    const uint64_t eof = uint64_t{eofField} + readLe32(data + eofField);
    if (eof > size || eof < header.dataStart) {
        return logError(eofField, "bad header: the end-of-file offset " + hexText(eof) +
                                      " is outside the file (" + hexText(size) + " bytes)");
    }
    size_t dataEnd = static_cast<size_t>(eof);

    const uint32_t gd3 = readLe32(data + gd3Field);
    if (gd3 != 0) {
        const uint64_t start = uint64_t{gd3Field} + gd3;
        if (start >= dataEnd) {
            return logError(gd3Field, "the GD3 offset " + hexText(start) + " is outside the file");
        }
        const LogError error = readGd3(data, dataEnd, static_cast<size_t>(start), log);
        if (error.failed) {
            return error;
        }
        // The tag normally follows the commands; they cannot run into it.
        if (start >= header.dataStart) {
            dataEnd = static_cast<size_t>(start);
        }
    }

    const uint32_t ym3812 = header.field(ym3812ClockField, 0x151) & clockMask;
    const uint32_t ymf262 = header.field(ymf262ClockField, 0x151) & clockMask;
    const std::string others = otherChips(header);
    // A header that names no chip at all passes here; the writes found by the walk decide about it
    // below.
    if (ym3812 == 0 && ymf262 == 0 && !others.empty()) {
        return logError(0x0C, "the log is for " + others + ", not for an OPL2 or OPL3");
    }
    log.clock = ymf262 != 0 ? ymf262 : ym3812;

    size_t loopAt = 0;
    const uint32_t loop = readLe32(data + loopField);
    // Zero means no loop, and loopAt can use 0 the same way because the commands begin at 0x40 or
    // later.
    if (loop != 0) {
        const uint64_t at = uint64_t{loopField} + loop;
        if (at < header.dataStart || at >= dataEnd) {
            return logError(loopField, "the loop offset " + hexText(at) + " is outside the data");
        }
        loopAt = static_cast<size_t>(at);
    }

    uint64_t time = 0;
    bool ended = false;
    bool opl3Writes = false;
    size_t at = header.dataStart;
    while (at < dataEnd) {
        // Tested before the command is decoded, so a loop point on the end command itself is still
        // seen, and loopWriteIndex is the index of the first write at or after the loop point.
        if (loopAt != 0 && at == loopAt) {
            log.looped = true;
            log.loopTime = time;
            log.loopWriteIndex = log.writes.size();
        }
        const uint8_t command = data[at];
        if (command == 0x66) {
            ended = true;
            break;
        }
        size_t length = commandLength(command, header.version);
        // Comes before the zero test, since commandLength gives 0 for 0x67 as well.
        if (command == 0x67) {
            if (dataEnd - at < 7) {
                return logError(at, "a data block's header runs past the end of the data");
            }
            if (data[at + 1] != 0x66) {
                return logError(at + 1, "a data block (0x67) without its 0x66 marker");
            }
            // Bit 31 of the size names the second chip of a pair; the rest is the length.
            const uint32_t blockSize = readLe32(data + at + 3) & 0x7FFFFFFF;
            if (blockSize > dataEnd - at - 7) {
                return logError(at, "a data block of " + std::to_string(blockSize) +
                                        " bytes runs past the end of the data");
            }
            // The seven are 0x67, 0x66, the type and four size bytes: a stored size of 0x80000010
            // masks to 16, for a length of 23.
            length = 7 + size_t{blockSize};
        } else if (length == 0) {
            return logError(at, "unknown command " + hexText(command));
        }
        if (length > dataEnd - at) {
            return logError(at, "command " + hexText(command) + " runs past the end of the data");
        }
        const uint8_t* operands = data + at + 1;
        // 0x5F writes the second bank by setting bit 8: 5F 20 01 becomes register 0x120, value 1.
        // A write takes no time, so writes in a row share one stamp.
        if (command == 0x5A || command == 0x5E || command == 0x5F) {
            const uint16_t bank = command == 0x5F ? 0x100 : 0;
            log.writes.push_back(
                LogWrite{time, static_cast<uint16_t>(bank | operands[0]), operands[1]});
            opl3Writes = opl3Writes || command != 0x5A;
        } else {
            const bool waitOnly = command == 0x61 || command == 0x62 || command == 0x63 ||
                                  (command >= 0x70 && command <= 0x7F);
            // 0x80 to 0x8F count as skipped and still add their wait; dropping it would make later
            // writes come early.
            if (!waitOnly) {
                ++log.skippedCommands;
            }
            time += commandWait(command, operands);
        }
        at += length;
    }
    if (!ended) {
        return logError(dataEnd, "the data ends without an end command (0x66)");
    }
    // The offset fell inside a command's operands or a data block, or past the end command, where
    // the walk never stood.
    if (loopAt != 0 && !log.looped) {
        return logError(loopField,
                        "the loop offset " + hexText(loopAt) + " is not at the start of a command");
    }
    // Before 1.51 there is no clock field for either OPL, so there the writes are the only
    // evidence of one.
    if (log.writes.empty() && ym3812 == 0 && ymf262 == 0) {
        return logError(0x0C, "the log names no chip and holds no OPL2 or OPL3 writes");
    }
    log.chip = ymf262 != 0 || opl3Writes ? RegisterLog::Chip::Opl3 : RegisterLog::Chip::Opl2;
    // The header's total can only lengthen the log: waits of 1000 against a total of 1470 give
    // 1470, while a total of 500 leaves 1000. So no write lies beyond the length.
    log.length = std::max<uint64_t>(time, readLe32(data + totalSamplesField));
    // A loop that takes no time would come straight back to itself: the log just ends there.
    if (log.looped && log.loopTime >= log.length) {
        // loopTime and loopWriteIndex keep their values; `looped` alone says whether they count.
        log.looped = false;
    }
    return LogError{};
}
