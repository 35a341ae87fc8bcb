/*
 * Decodes one command of a register capture per call, in either of two encodings, and moves the
 * place past it. Delays only add to the place's time, which stamps the writes that follow, so
 * commands must be stepped in order. At the end of the data the event comes back as it was
 * constructed; on a fault the place stays on the offending code.
 */
#include "playback/logs/dro_commands.h"

#include <string>

#include "playback/logs/log_bytes.h"

namespace {

constexpr uint16_t highBank = 0x100;
constexpr uint8_t highBankBit = 0x80;

// Lengths include the code byte. A code above 0x04 is itself the register number, followed by its
// value.
size_t codeLength(uint8_t code) {
    if (code == 0x01 || code == 0x04) {
        return 3;
    }
    if (code == 0x02 || code == 0x03) {
        return 1;
    }
    return 2;
}

}  // namespace

LogEvent stepDroCode(const RegisterLog& log, LogPlace& place, Refusal& fault) {
    const uint8_t* data = log.bytes.data();
    const size_t end = log.layout.end;
    LogEvent event;
    if (place.at >= end) {
        return event;
    }
    const uint8_t code = data[place.at];
    const size_t length = codeLength(code);
    // Tested before any operand is read; place.at is below end here, so the subtraction cannot
    // wrap.
    if (length > end - place.at) {
        fault = Refusal::at(place.at, "code " + hexText(code) + " runs past the end of the data");
        event.step = LogStep::Fault;
        return event;
    }
    event.step = LogStep::Other;
    switch (code) {
        case 0x00:
            // Delays are stored less one: 0 waits 1 unit and 255 waits 256.
            place.time += uint64_t{data[place.at + 1]} + 1;
            break;
        case 0x01:
            place.time += uint64_t{readLe16(data + place.at + 1)} + 1;
            break;
        case 0x02:
        case 0x03:
            // The bank is kept in the place, so it holds for later calls until another bank code
            // changes it.
            place.bank = code == 0x03 ? highBank : 0;
            break;
        default: {
            // Code 0x04 puts the register in the next byte, which makes registers 0x00 to 0x04
            // reachable although those values are codes: 04 01 20 writes 0x20 to register 0x01.
            const size_t pair = code == 0x04 ? place.at + 1 : place.at;
            event.step = LogStep::Write;
            event.write = LogWrite{place.time, static_cast<uint16_t>(place.bank | data[pair]),
                                   data[pair + 1]};
            event.opl3Command = place.bank != 0;
            break;
        }
    }
    place.at += length;
    return event;
}

LogEvent stepDroPair(const RegisterLog& log, LogPlace& place, Refusal& fault) {
    const uint8_t* data = log.bytes.data();
    const LogLayout& layout = log.layout;
    LogEvent event;
    // The reader has made the data a whole number of pairs.
    if (place.at >= layout.end) {
        return event;
    }
    const uint8_t code = data[place.at];
    const uint8_t value = data[place.at + 1];
    // The delay codes are tested before the code map, so a code equal to one of them never names a
    // register.
    if (code == layout.shortDelayCode) {
        event.step = LogStep::Other;
        place.time += uint64_t{value} + 1;
    } else if (code == layout.longDelayCode) {
        event.step = LogStep::Other;
        // The long delay counts in steps of 256: a value of 1 adds 512.
        place.time += (uint64_t{value} + 1) * 256;
    } else {
        // The top bit picks the bank and the rest indexes the code map: 0x85 is entry 5 in the
        // high bank.
        const uint8_t index = static_cast<uint8_t>(code & ~highBankBit);
        if (index >= layout.codeMapLength) {
            fault = Refusal::at(place.at, "code " + hexText(code) +
                                              " names no register (the code map has " +
                                              std::to_string(layout.codeMapLength) + " entries)");
            event.step = LogStep::Fault;
            return event;
        }
        const bool high = (code & highBankBit) != 0;
        event.step = LogStep::Write;
        event.write = LogWrite{
            place.time, static_cast<uint16_t>((high ? highBank : 0) | data[layout.codeMap + index]),
            value};
        event.opl3Command = high;
    }
    place.at += 2;
    return event;
}
