/*
 * Serialises a Tune into the byte image that the player loads. encodeTune writes the header,
 * instruments, order list, patterns and channel riffs in that fixed order, with end marks between
 * the lists. Event data goes through encodeBlock, and putBlock sets its length in front.
 */
#include "tests/support/tune_image_builder.h"

namespace test_tune {

namespace {

// Low byte first: 300 becomes 0x2C 0x01. Bits above the sixteenth are dropped, which limits a
// block to 65535 bytes.
void putU16(std::vector<uint8_t>& out, size_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void putBlock(std::vector<uint8_t>& out, const std::vector<uint8_t>& data) {
    putU16(out, data.size());
    out.insert(out.end(), data.begin(), data.end());
}

}  // namespace

// The top bit marks the last line of the block and, in a channel byte, the last entry of a line.
// Each record therefore needs at least one entry to carry the line's end.
std::vector<uint8_t> encodeBlock(const Block& block, bool oneEntryPerLine) {
    std::vector<uint8_t> out;
    for (size_t r = 0; r < block.size(); ++r) {
        const LineRecord& record = block[r];
        out.push_back(static_cast<uint8_t>(record.line | (r + 1 == block.size() ? 0x80 : 0)));
        for (size_t e = 0; e < record.entries.size(); ++e) {
            const Entry& entry = record.entries[e];
            uint8_t channelByte = entry.column & 0x0F;
            // A negative field is absent, while 0 is a real value. The flags tell which bytes
            // follow: a last entry in column 3 with note and command starts with 0xD3, then note,
            // command and parameter.
            if (entry.note >= 0)
                channelByte |= 0x40;
            if (entry.instrument >= 0)
                channelByte |= 0x20;
            if (entry.command >= 0)
                channelByte |= 0x10;
            if (e + 1 == record.entries.size() || oneEntryPerLine)
                channelByte |= 0x80;
            out.push_back(channelByte);
            if (entry.note >= 0)
                out.push_back(static_cast<uint8_t>(entry.note));
            if (entry.instrument >= 0)
                out.push_back(static_cast<uint8_t>(entry.instrument));
            if (entry.command >= 0) {
                out.push_back(static_cast<uint8_t>(entry.command));
                out.push_back(entry.parameter);
            }
        }
    }
    return out;
}

std::vector<uint8_t> encodeTune(const Tune& tune) {
    std::vector<uint8_t> out;
    std::string signature = tune.signature;
    // Pads a short signature with spaces and cuts a long one, so the fields after it stay in
    // place.
    signature.resize(16, ' ');
    out.insert(out.end(), signature.begin(), signature.end());
    out.push_back(tune.version);
    out.push_back(static_cast<uint8_t>((tune.speed & 0x1F) | (tune.rateField ? 0x20 : 0) |
                                       (tune.slowTiming ? 0x40 : 0)));
    if (tune.rateField)
        putU16(out, tune.rate);
    out.insert(out.end(), tune.description.begin(), tune.description.end());
    // The zero ends the description, which must not contain one itself.
    out.push_back(0);

    for (const Instrument& instrument : tune.instruments) {
        // A number of 0 would read as the end of the list, which is marked by that same byte.
        out.push_back(instrument.number);
        out.push_back(static_cast<uint8_t>(instrument.name.size()));
        out.insert(out.end(), instrument.name.begin(), instrument.name.end());
        // Algorithm 2, second panning 1, first panning 3 and a riff give 0xEA.
        out.push_back(static_cast<uint8_t>(
            (instrument.algorithm & 7) | ((instrument.secondPanning & 3) << 3) |
            ((instrument.firstPanning & 3) << 5) | (instrument.hasRiff ? 0x80 : 0)));
        // Algorithm 7 replaces the feedback, detune, volume and operator bytes with the opaque
        // ones; a riff may still follow.
        if (instrument.algorithm == 7) {
            out.insert(out.end(), instrument.opaque.begin(), instrument.opaque.end());
        } else {
            out.push_back(static_cast<uint8_t>((instrument.secondFeedback & 0x0F) |
                                               (instrument.firstFeedback << 4)));
            out.push_back(
                static_cast<uint8_t>((instrument.detune << 4) | (instrument.riffSpeed & 0x0F)));
            out.push_back(instrument.volume);
            for (const Operator& op : instrument.operators) {
                out.push_back(op.flags);
                out.push_back(op.level);
                out.push_back(op.attackDecay);
                out.push_back(op.sustainRelease);
                out.push_back(op.waveform);
            }
        }
        if (instrument.hasRiff)
            putBlock(out, encodeBlock(instrument.riff, false));
    }
    out.push_back(0);

    // The count is a single byte, so at most 255 orders fit.
    out.push_back(static_cast<uint8_t>(tune.orders.size()));
    out.insert(out.end(), tune.orders.begin(), tune.orders.end());
    for (const auto& [number, block] : tune.patterns) {
        out.push_back(number);
        putBlock(out, encodeBlock(block, false));
    }
    out.push_back(0xFF);
    for (const ChannelRiff& riff : tune.riffs) {
        // Number 2 on channel 5 gives 0x25. The channel must stay below 16 or it spills into the
        // number, and 15 with 15 would equal the end mark.
        out.push_back(static_cast<uint8_t>((riff.number << 4) | riff.channel));
        // Channel riffs close the line after every entry, unlike patterns and instrument riffs.
        putBlock(out, encodeBlock(riff.block, true));
    }
    out.push_back(0xFF);
    return out;
}

}  // namespace test_tune
