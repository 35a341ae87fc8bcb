/*
 * Parses a VGM image in one forward pass: header fields, then the command stream, then the GD3
 * tag. Header offsets count from the field that holds them, so each becomes a position by adding
 * that field's own address. The command loop keeps a running sample clock that stamps each
 * register write and ends as the sum of waits. The first problem met sets the error text and
 * returns, leaving in place whatever was filled in before it.
 */
#include "tests/support/vgm_reader.h"

namespace {

// Little-endian; the caller must ensure that at + 3 is in range. The top byte is widened before
// its shift, since a promoted int has no room for 0x80 and up.
uint32_t u32(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                 static_cast<uint32_t>(bytes[at + 3]) << 24);
}

}  // namespace

VgmFile readVgm(const std::vector<uint8_t>& bytes) {
    VgmFile file;
    if (bytes.size() < 0x100 || bytes[0] != 'V' || bytes[1] != 'g' || bytes[2] != 'm' ||
        bytes[3] != ' ') {
        file.error = "no VGM header";
        return file;
    }
    file.eofOffset = u32(bytes, 0x04);
    file.version = u32(bytes, 0x08);
    file.totalSamples = u32(bytes, 0x18);
    const uint32_t loopOffset = u32(bytes, 0x1C);
    file.loopSamples = u32(bytes, 0x20);
    file.ymf262Clock = u32(bytes, 0x5C);
    const size_t gd3 = u32(bytes, 0x14) == 0 ? 0 : 0x14 + size_t{u32(bytes, 0x14)};
    const size_t loop = loopOffset == 0 ? 0 : 0x1C + size_t{loopOffset};
    file.hasLoop = loop != 0;
    size_t p = 0x34 + size_t{u32(bytes, 0x34)};
    uint64_t now = 0;
    bool loopSeen = false;
    for (;;) {
        if (p >= bytes.size()) {
            file.error = "no end of data";
            return file;
        }
        // Tested before the command is decoded, so a loop point on the end command still counts.
        if (p == loop) {
            loopSeen = true;
            file.loopSample = now;
            file.loopWriteIndex = file.writes.size();
        }
        const uint8_t command = bytes[p];
        if (command == 0x66) {
            break;
        }
        if ((command == 0x5E || command == 0x5F) && p + 2 < bytes.size()) {
            const uint16_t bank = command == 0x5F ? 0x100 : 0;
            // The bytes 5F 05 01 become register 0x105 with value 1.
            file.writes.push_back({now, static_cast<uint16_t>(bank | bytes[p + 1]), bytes[p + 2]});
            p += 3;
        } else if (command == 0x61 && p + 2 < bytes.size()) {
            now += static_cast<uint64_t>(bytes[p + 1] | bytes[p + 2] << 8);
            p += 3;
        } else if (command == 0x62) {
            now += 735;
            ++p;
        } else if (command == 0x63) {
            now += 882;
            ++p;
        } else if (command >= 0x70 && command <= 0x7F) {
            now += static_cast<uint64_t>(command - 0x70 + 1);
            ++p;
        } else {
            file.error =
                "unexpected command " + std::to_string(command) + " at " + std::to_string(p);
            return file;
        }
    }
    file.sumOfWaits = now;
    if (file.hasLoop && !loopSeen) {
        file.error = "the loop offset is not at a command";
        return file;
    }
    if (gd3 == 0 || gd3 + 12 > bytes.size() || bytes[gd3] != 'G' || bytes[gd3 + 1] != 'd' ||
        bytes[gd3 + 2] != '3' || bytes[gd3 + 3] != ' ') {
        file.error = "no GD3 tag";
        return file;
    }
    const size_t textEnd = gd3 + 12 + u32(bytes, gd3 + 8);
    if (textEnd != bytes.size()) {
        file.error = "the GD3 length does not reach the end of the file";
        return file;
    }
    std::string text;
    // Each zero unit closes one text, so empty texts keep their place in the list; characters
    // after the last zero unit are dropped.
    for (size_t q = gd3 + 12; q + 1 < textEnd; q += 2) {
        const uint16_t unit = static_cast<uint16_t>(bytes[q] | bytes[q + 1] << 8);
        if (unit == 0) {
            file.tags.push_back(text);
            text.clear();
        } else {
            text.push_back(static_cast<char>(unit));
        }
    }
    return file;
}
