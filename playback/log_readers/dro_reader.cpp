#include "playback/log_readers/dro_reader.h"

#include <algorithm>
#include <string>
#include <utility>

#include "playback/logs/log_bytes.h"
#include "playback/logs/log_limits.h"
#include "playback/logs/log_walk.h"

namespace {

constexpr size_t versionField = 0x08;

// Version 1.0: after the signature and version, the length in ms, the data's length in bytes
// and the hardware type (0 OPL2, 1 OPL3, 2 dual OPL2), then the data.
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
constexpr uint8_t maxCodeMapLength = 0x80;  // the top bit of a code is the bank

Refusal readHardwareType(size_t field, RegisterLog& log) {
    log.hardwareType = log.bytes[field];
    if (log.hardwareType > 2) {
        return Refusal::at(field,
                           "bad header: unknown hardware type " + std::to_string(log.hardwareType));
    }
    return Refusal();
}

// Walks the data the layout places, and takes the length and the chip from it.
Refusal walkData(uint32_t headerMs, RegisterLog& log) {
    LogWalk walk;
    const Refusal refusal = walkLog(log, walk);
    if (refusal) {
        return refusal;
    }
    log.writeCount = walk.writes;
    log.chip = walk.opl3Commands ? RegisterLog::Chip::Opl3 : RegisterLog::Chip::Opl2;
    log.length = std::max<uint64_t>(walk.time, headerMs);
    return Refusal();
}

// The hardware type was written as one byte by some versions and as four by others. A header
// whose stated data length fits the file exactly one way says which; otherwise three zero bytes
// after the type mean the four-byte form.
size_t version1DataStart(const std::vector<uint8_t>& data, uint32_t lengthBytes) {
    const size_t size = data.size();
    if (size >= 0x18 && size - 0x18 == lengthBytes) {
        return 0x18;
    }
    if (size - 0x15 == lengthBytes) {
        return 0x15;
    }
    if (size < 0x18 || data[0x15] != 0 || data[0x16] != 0 || data[0x17] != 0) {
        return 0x15;
    }
    return 0x18;
}

Refusal readVersion1(RegisterLog& log) {
    const size_t size = log.bytes.size();
    if (size < 0x15) {
        return Refusal::at(size, "bad header: shorter than a version 1.0 capture header");
    }
    const uint32_t lengthMs = readLe32(log.bytes.data() + v1LengthMsField);
    const uint32_t lengthBytes = readLe32(log.bytes.data() + v1LengthBytesField);
    const size_t start = version1DataStart(log.bytes, lengthBytes);
    const Refusal refusal = readHardwareType(v1HardwareField, log);
    if (refusal) {
        return refusal;
    }
    if (lengthBytes > size - start) {
        return Refusal::at(v1LengthBytesField, "the data (" + std::to_string(lengthBytes) +
                                                   " bytes) runs past the end of the file");
    }
    log.layout.start = start;
    log.layout.end = start + lengthBytes;
    return walkData(lengthMs, log);
}

// Version 2.0's data format, compression and delay codes.
Refusal readVersion2Coding(RegisterLog& log) {
    const uint8_t* data = log.bytes.data();
    if (data[v2FormatField] != 0) {
        return Refusal::at(v2FormatField, "bad header: data format " +
                                              std::to_string(data[v2FormatField]) +
                                              " (only 0, interleaved, is defined)");
    }
    if (data[v2CompressionField] != 0) {
        return Refusal::at(v2CompressionField, "bad header: compression " +
                                                   std::to_string(data[v2CompressionField]) +
                                                   " (only 0, none, is defined)");
    }
    log.layout.shortDelayCode = data[v2ShortDelayField];
    log.layout.longDelayCode = data[v2LongDelayField];
    if (log.layout.shortDelayCode == log.layout.longDelayCode) {
        return Refusal::at(v2ShortDelayField,
                           "bad header: the short and long delay codes are both " +
                               hexText(log.layout.shortDelayCode));
    }
    return Refusal();
}

// Version 2.0's code map and the pairs after it.
Refusal readVersion2Data(RegisterLog& log) {
    const size_t size = log.bytes.size();
    const uint8_t mapLength = log.bytes[v2CodeMapLengthField];
    if (mapLength > maxCodeMapLength) {
        return Refusal::at(
            v2CodeMapLengthField,
            "bad header: a code map of " + std::to_string(mapLength) + " entries (at most 128)");
    }
    if (mapLength > size - v2CodeMap) {
        return Refusal::at(v2CodeMapLengthField, "the code map runs past the end of the file");
    }
    const size_t start = v2CodeMap + mapLength;
    const uint32_t pairs = readLe32(log.bytes.data() + v2PairsField);
    if (pairs > (size - start) / 2) {
        return Refusal::at(v2PairsField,
                           std::to_string(pairs) + " pairs of data run past the end of the file");
    }
    log.layout.codeMap = v2CodeMap;
    log.layout.codeMapLength = mapLength;
    log.layout.start = start;
    log.layout.end = start + size_t{pairs} * 2;
    return Refusal();
}

Refusal readVersion2(RegisterLog& log) {
    if (log.bytes.size() < v2CodeMap) {
        return Refusal::at(log.bytes.size(),
                           "bad header: shorter than a version 2.0 capture header");
    }
    Refusal refusal = readHardwareType(v2HardwareField, log);
    if (!refusal) {
        refusal = readVersion2Coding(log);
    }
    if (!refusal) {
        refusal = readVersion2Data(log);
    }
    return refusal ? refusal : walkData(readLe32(log.bytes.data() + v2LengthMsField), log);
}

}  // namespace

Refusal readDroLog(std::vector<uint8_t> bytes, RegisterLog& log) {
    log = RegisterLog{};
    log.format = RegisterLog::Format::Dro;
    log.timeRate = 1000;
    log.bytes = std::move(bytes);
    const size_t size = log.bytes.size();
    const Refusal oversized = refuseOversizedLog(size);
    if (oversized) {
        return oversized;
    }
    if (size < versionField + 4) {
        return Refusal::at(size, "bad header: too short for a capture's version");
    }
    const uint16_t first = readLe16(log.bytes.data() + versionField);
    const uint16_t second = readLe16(log.bytes.data() + versionField + 2);
    // Version 1.0 is written as the 16-bit pair 0, 1 (one 32-bit 1.0 with the major part high)
    // or as 1, 0; version 2.0 as 2, 0.
    if ((first == 0 && second == 1) || (first == 1 && second == 0)) {
        log.version = 0x100;
        return readVersion1(log);
    }
    if (first == 2 && second == 0) {
        log.version = 0x200;
        return readVersion2(log);
    }
    return Refusal::at(versionField, "bad header: version " + std::to_string(first) + "." +
                                         std::to_string(second) + " is neither 1.0 nor 2.0");
}
