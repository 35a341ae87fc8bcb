#include "playback/logs/vgm_commands.h"

#include <string>

#include "playback/logs/log_bytes.h"

namespace {

constexpr uint8_t endOfData = 0x66;
constexpr uint8_t dataBlock = 0x67;
constexpr size_t dataBlockHeader = 7;  // 0x67 0x66 type size32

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
    return 0;
}

// Samples a command waits after it is carried out.
uint32_t commandWait(uint8_t command, const uint8_t* operands) {
    if (command == 0x61) {
        return readLe16(operands);
    }
    if (command == 0x62) {
        return 735;
    }
    if (command == 0x63) {
        return 882;
    }
    if (command >= 0x70 && command <= 0x7F) {
        return static_cast<uint32_t>(command - 0x70) + 1;
    }
    if (command >= 0x80 && command <= 0x8F) {
        return static_cast<uint32_t>(command - 0x80);  // a DAC write that waits 0..15 after
    }
    return 0;
}

bool waitsOnly(uint8_t command) {
    return command == 0x61 || command == 0x62 || command == 0x63 ||
           (command >= 0x70 && command <= 0x7F);
}

// A data block's whole length, or 0 with the reason when it does not fit before `end`.
size_t dataBlockLength(const uint8_t* data, size_t at, size_t end, Refusal& fault) {
    if (end - at < dataBlockHeader) {
        fault = Refusal::at(at, "a data block's header runs past the end of the data");
        return 0;
    }
    if (data[at + 1] != endOfData) {
        fault = Refusal::at(at + 1, "a data block (0x67) without its 0x66 marker");
        return 0;
    }
    // Bit 31 of the size names the second chip of a pair; the rest is the length.
    const uint32_t blockSize = readLe32(data + at + 3) & 0x7FFFFFFF;
    if (blockSize > end - at - dataBlockHeader) {
        fault = Refusal::at(at, "a data block of " + std::to_string(blockSize) +
                                    " bytes runs past the end of the data");
        return 0;
    }
    return dataBlockHeader + size_t{blockSize};
}

// The length of the command at `at`, or 0 with the reason when it cannot be decoded there.
size_t lengthAt(const uint8_t* data, size_t at, size_t end, uint32_t version, Refusal& fault) {
    const uint8_t command = data[at];
    if (command == dataBlock) {
        return dataBlockLength(data, at, end, fault);
    }
    const size_t length = commandLength(command, version);
    if (length == 0) {
        fault = Refusal::at(at, "unknown command " + hexText(command));
        return 0;
    }
    if (length > end - at) {
        fault = Refusal::at(at, "command " + hexText(command) + " runs past the end of the data");
        return 0;
    }
    return length;
}

}  // namespace

LogEvent stepVgmCommand(const RegisterLog& log, LogPlace& place, Refusal& fault) {
    const uint8_t* data = log.bytes.data();
    const size_t end = log.layout.end;
    LogEvent event;
    if (place.at >= end) {
        fault = Refusal::at(end, "the data ends without an end command (0x66)");
        event.step = LogStep::Fault;
        return event;
    }
    const uint8_t command = data[place.at];
    if (command == endOfData) {
        return event;
    }
    const size_t length = lengthAt(data, place.at, end, log.version, fault);
    if (length == 0) {
        event.step = LogStep::Fault;
        return event;
    }
    const uint8_t* operands = data + place.at + 1;
    if (command == 0x5A || command == 0x5E || command == 0x5F) {
        const uint16_t bank = command == 0x5F ? 0x100 : 0;
        event.step = LogStep::Write;
        event.write = LogWrite{place.time, static_cast<uint16_t>(bank | operands[0]), operands[1]};
        event.opl3Command = command != 0x5A;
    } else {
        event.step = waitsOnly(command) ? LogStep::Other : LogStep::Skipped;
        place.time += commandWait(command, operands);
    }
    place.at += length;
    return event;
}
