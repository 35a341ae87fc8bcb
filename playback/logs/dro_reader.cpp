#include "playback/logs/dro_reader.h"

#include <algorithm>
#include <string>

#include "playback/logs/log_bytes.h"

namespace {

constexpr size_t versionField = 0x08;

// Version 1.0: after the signature and version, the length in ms, the data's length in bytes
// and the hardware type (0 OPL2, 1 OPL3, 2 dual OPL2), then the data. Codes 0x00 and 0x01 are
// delays, 0x02 and 0x03 pick the low or high bank (chip), 0x04 escapes a write to registers
// 0x00..0x04, and anything else is a register followed by its value.
constexpr size_t v1LengthMsField = 0x0C;
constexpr size_t v1LengthBytesField = 0x10;
constexpr size_t v1HardwareField = 0x14;

// Version 2.0: pair count, length in ms, hardware type (0 OPL2, 1 dual OPL2, 2 OPL3), format,
// compression, the short and long delay codes and the code map, then two-byte pairs.
constexpr size_t v2PairsField = 0x0C;
constexpr size_t v2LengthMsField = 0x10;
constexpr size_t v2HardwareField = 0x14;
constexpr size_t v2FormatField = 0x15;
constexpr size_t v2CompressionField = 0x16;
constexpr size_t v2ShortDelayField = 0x17;
constexpr size_t v2LongDelayField = 0x18;
constexpr size_t v2CodeMapLengthField = 0x19;
constexpr size_t v2CodeMap = 0x1A;
constexpr uint8_t highBankBit = 0x80;

void finish(RegisterLog& log, uint64_t time, uint32_t headerMs, bool highBank) {
    log.chip = highBank ? RegisterLog::Chip::Opl3 : RegisterLog::Chip::Opl2;
    log.length = std::max<uint64_t>(time, headerMs);
}

LogError readVersion1(const uint8_t* data, size_t size, RegisterLog& log) {
    if (size < 0x15) {
        return logError(size, "bad header: shorter than a version 1.0 capture header");
    }
    const uint32_t lengthMs = readLe32(data + v1LengthMsField);
    const uint32_t lengthBytes = readLe32(data + v1LengthBytesField);
    // The hardware type was written as one byte by some versions and as four by others. A
    // header whose stated data length fits the file exactly one way says which; otherwise three
    // zero bytes after the type mean the four-byte form.
    size_t start = 0x18;
    if (size >= 0x18 && size - 0x18 == lengthBytes) {
        start = 0x18;
    } else if (size - 0x15 == lengthBytes) {
        start = 0x15;
    } else if (size < 0x18 || data[0x15] != 0 || data[0x16] != 0 || data[0x17] != 0) {
        start = 0x15;
    }
    log.hardwareType = data[v1HardwareField];
    if (log.hardwareType > 2) {
        return logError(v1HardwareField,
                        "bad header: unknown hardware type " + std::to_string(log.hardwareType));
    }
    if (lengthBytes > size - start) {
        return logError(v1LengthBytesField, "the data (" + std::to_string(lengthBytes) +
                                                " bytes) runs past the end of the file");
    }
    const size_t end = start + lengthBytes;
    uint64_t time = 0;
    uint16_t bank = 0;
    bool highBank = false;
    size_t at = start;
    while (at < end) {
        const uint8_t code = data[at];
        size_t length = 2;
        if (code == 0x01 || code == 0x04) {
            length = 3;
        } else if (code == 0x02 || code == 0x03) {
            length = 1;
        }
        if (length > end - at) {
            return logError(at, "code " + hexText(code) + " runs past the end of the data");
        }
        switch (code) {
            case 0x00:
                time += uint64_t{data[at + 1]} + 1;
                break;
            case 0x01:
                time += uint64_t{readLe16(data + at + 1)} + 1;
                break;
            case 0x02:
            case 0x03:
                bank = code == 0x03 ? 0x100 : 0;
                break;
            default: {
                const size_t pair = code == 0x04 ? at + 1 : at;
                log.writes.push_back(
                    LogWrite{time, static_cast<uint16_t>(bank | data[pair]), data[pair + 1]});
                highBank = highBank || bank != 0;
                break;
            }
        }
        at += length;
    }
    finish(log, time, lengthMs, highBank);
    return LogError{};
}

LogError readVersion2(const uint8_t* data, size_t size, RegisterLog& log) {
    if (size < v2CodeMap) {
        return logError(size, "bad header: shorter than a version 2.0 capture header");
    }
    const uint32_t pairs = readLe32(data + v2PairsField);
    const uint32_t lengthMs = readLe32(data + v2LengthMsField);
    log.hardwareType = data[v2HardwareField];
    if (log.hardwareType > 2) {
        return logError(v2HardwareField,
                        "bad header: unknown hardware type " + std::to_string(log.hardwareType));
    }
    if (data[v2FormatField] != 0) {
        return logError(v2FormatField, "bad header: data format " +
                                           std::to_string(data[v2FormatField]) +
                                           " (only 0, interleaved, is defined)");
    }
    if (data[v2CompressionField] != 0) {
        return logError(v2CompressionField, "bad header: compression " +
                                                std::to_string(data[v2CompressionField]) +
                                                " (only 0, none, is defined)");
    }
    const uint8_t shortDelay = data[v2ShortDelayField];
    const uint8_t longDelay = data[v2LongDelayField];
    if (shortDelay == longDelay) {
        return logError(v2ShortDelayField, "bad header: the short and long delay codes are both " +
                                               hexText(shortDelay));
    }
    const uint8_t mapLength = data[v2CodeMapLengthField];
    if (mapLength > highBankBit) {
        return logError(
            v2CodeMapLengthField,
            "bad header: a code map of " + std::to_string(mapLength) + " entries (at most 128)");
    }
    const uint8_t* codeMap = data + v2CodeMap;
    if (mapLength > size - v2CodeMap) {
        return logError(v2CodeMapLengthField, "the code map runs past the end of the file");
    }
    const size_t start = v2CodeMap + mapLength;
    if (pairs > (size - start) / 2) {
        return logError(v2PairsField,
                        std::to_string(pairs) + " pairs of data run past the end of the file");
    }
    uint64_t time = 0;
    bool highBank = false;
    for (size_t at = start; at < start + size_t{pairs} * 2; at += 2) {
        const uint8_t code = data[at];
        const uint8_t value = data[at + 1];
        if (code == shortDelay) {
            time += uint64_t{value} + 1;
        } else if (code == longDelay) {
            time += (uint64_t{value} + 1) * 256;
        } else {
            const uint8_t index = static_cast<uint8_t>(code & ~highBankBit);
            if (index >= mapLength) {
                return logError(at, "code " + hexText(code) +
                                        " names no register (the code map has " +
                                        std::to_string(mapLength) + " entries)");
            }
            const bool high = (code & highBankBit) != 0;
            log.writes.push_back(
                LogWrite{time, static_cast<uint16_t>((high ? 0x100 : 0) | codeMap[index]), value});
            highBank = highBank || high;
        }
    }
    finish(log, time, lengthMs, highBank);
    return LogError{};
}

}  // namespace

LogError readDroLog(const uint8_t* data, size_t size, RegisterLog& log) {
    log = RegisterLog{};
    log.format = RegisterLog::Format::Dro;
    log.timeRate = 1000;
    if (size < versionField + 4) {
        return logError(size, "bad header: too short for a capture's version");
    }
    const uint16_t first = readLe16(data + versionField);
    const uint16_t second = readLe16(data + versionField + 2);
    // Version 1.0 is written as the 16-bit pair 0, 1 (one 32-bit 1.0 with the major part high)
    // or as 1, 0; version 2.0 as 2, 0.
    if ((first == 0 && second == 1) || (first == 1 && second == 0)) {
        log.version = 0x100;
        return readVersion1(data, size, log);
    }
    if (first == 2 && second == 0) {
        log.version = 0x200;
        return readVersion2(data, size, log);
    }
    return logError(versionField, "bad header: version " + std::to_string(first) + "." +
                                      std::to_string(second) + " is neither 1.0 nor 2.0");
}
