#include "midi/midi_stream_reader.h"

namespace {

constexpr uint8_t statusBit = 0x80;
constexpr uint8_t systemExclusive = 0xF0;
constexpr uint8_t endOfExclusive = 0xF7;
constexpr uint8_t firstRealTime = 0xF8;
constexpr uint8_t noteOff = 0x80;
constexpr uint8_t noteOn = 0x90;
constexpr uint8_t controlChange = 0xB0;
// Controllers 120 (all sound off) and 123..127 (all notes off, and the mode changes that imply
// it): every key on the channel lets go.
constexpr uint8_t allSoundOff = 120;
constexpr uint8_t allNotesOff = 123;

// The data bytes each channel message takes, by the status byte's high nibble 0x8..0xE.
constexpr uint8_t channelDataBytes[7] = {2, 2, 2, 2, 1, 1, 2};
// The data bytes each system common message takes, by status 0xF0..0xF7 (0xF0 and 0xF7 are the
// dump's own; 0xF4 and 0xF5 are undefined and take none).
constexpr uint8_t commonDataBytes[8] = {0, 1, 2, 1, 0, 0, 0, 0};

}  // namespace

bool MidiStreamReader::feed(uint8_t byte, MidiMessage& out) {
    if (byte >= firstRealTime) {
        return false;  // a real-time byte is a message of its own, anywhere in the stream
    }
    if ((byte & statusBit) != 0) {
        skipping_ = false;
        count_ = 0;
        if (byte < systemExclusive) {
            status_ = byte;
            expected_ = channelDataBytes[(byte >> 4) - 8];
            return false;
        }
        // System exclusive and system common messages cancel running status.
        status_ = 0;
        if (byte == endOfExclusive) {
            return false;
        }
        skipping_ = true;
        skipLeft_ = byte == systemExclusive ? 0 : commonDataBytes[byte & 0x07];
        if (byte != systemExclusive && skipLeft_ == 0) {
            skipping_ = false;
        }
        return false;
    }
    if (skipping_) {
        // A dump runs to its end byte; a system common message to its last data byte.
        if (skipLeft_ > 0 && --skipLeft_ == 0) {
            skipping_ = false;
        }
        return false;
    }
    if (status_ == 0) {
        return false;  // data with no status to belong to
    }
    data_[count_++] = byte;
    if (count_ < expected_) {
        return false;
    }
    count_ = 0;  // running status: the next data bytes start the same message again
    return complete(out);
}

bool MidiStreamReader::complete(MidiMessage& out) const {
    const uint8_t kind = status_ & 0xF0;
    out.channel = status_ & 0x0F;
    if (kind == noteOn || kind == noteOff) {
        out.note = data_[0];
        out.velocity = data_[1];
        out.kind = kind == noteOn && data_[1] != 0 ? MidiMessage::Kind::NoteOn
                                                   : MidiMessage::Kind::NoteOff;
        return true;
    }
    if (kind == controlChange && (data_[0] == allSoundOff || data_[0] >= allNotesOff)) {
        out.kind = MidiMessage::Kind::AllNotesOff;
        out.note = 0;
        out.velocity = 0;
        return true;
    }
    return false;
}
