// What a keyboard says that fmtune listens to: keys pressed and let go, on one of MIDI's sixteen
// channels, and the controllers' "all notes off" family, which a keyboard sends when its panic
// button is pressed or its sequencer stops. Everything else a MIDI stream carries is read past.
#ifndef FMTUNE_MIDI_MIDI_MESSAGE_H
#define FMTUNE_MIDI_MIDI_MESSAGE_H

#include <cstdint>

struct MidiMessage {
    enum class Kind : uint8_t { NoteOn, NoteOff, AllNotesOff };

    Kind kind = Kind::NoteOff;
    uint8_t channel = 0;   // 0..15: MIDI's channel 1 is 0
    uint8_t note = 0;      // 0..127; 60 is middle C
    uint8_t velocity = 0;  // 1..127 for a note on; a note off's release velocity, 0..127

    bool operator==(const MidiMessage& other) const {
        return kind == other.kind && channel == other.channel && note == other.note &&
               velocity == other.velocity;
    }
};

#endif
