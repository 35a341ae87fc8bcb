// A MIDI byte stream read one byte at a time, as it comes from a raw MIDI device, a serial
// adapter or a named pipe: status bytes and running status (a message's status byte left out
// when it repeats the last one), real-time bytes (clock, start, stop, active sensing) wherever
// they fall, even inside another message, and system exclusive dumps skipped byte by byte, so
// that a dump that never ends costs nothing but the reading. A note on with velocity 0 is a note
// off, as keyboards send it under running status. Data bytes with no status to belong to are
// dropped until the next status byte.
#ifndef FMTUNE_MIDI_MIDI_STREAM_READER_H
#define FMTUNE_MIDI_MIDI_STREAM_READER_H

#include <cstdint>

#include "midi/midi_message.h"

class MidiStreamReader {
  public:
    // True when `byte` completes a message that fmtune listens to, which is then in `out`.
    bool feed(uint8_t byte, MidiMessage& out);

  private:
    bool complete(MidiMessage& out) const;

    uint8_t status_ = 0;    // the running status: a channel message's status byte, or 0
    uint8_t expected_ = 0;  // data bytes the message under way takes
    uint8_t count_ = 0;     // data bytes of it read so far
    uint8_t data_[2] = {};
    bool skipping_ = false;  // inside a system exclusive dump or a system common message
    uint8_t skipLeft_ = 0;   // data bytes of a system common message still to skip
};

#endif
