// A note played live, whatever plays it: a piano key of the editor today, a MIDI keyboard or a
// bank's audition later. Every source hands the mixer the same event, so that a note sounds the
// same way, is timed the same way and reaches every output the same way whoever struck it.
//
// A MIDI source turns note on into an event with the note byte of its key and its velocity, and
// note off into `keyOff(channel)`; which note byte a MIDI note is, is said once, in
// host/common/live_input/midi_pitch.h. A note sounds on the mixer's audition chip, heard over any
// play on the same channels: the play's chip is another.
#ifndef FMTUNE_HOST_COMMON_LIVE_MIX_NOTE_EVENT_H
#define FMTUNE_HOST_COMMON_LIVE_MIX_NOTE_EVENT_H

#include <cstdint>

struct NoteEvent {
    static constexpr uint8_t keyOffNote = 0x0F;  // the tune's key-off note byte
    static constexpr uint8_t noVelocity = 0;     // the channel keeps the volume it has
    static constexpr uint8_t fullVelocity = 127;

    uint8_t channel = 0;  // player channel 0..8; others are ignored
    // As a pattern entry's note byte: bits 4..6 the octave, 0..3 the semitone 1..12 (0x0F: off).
    uint8_t note = keyOffNote;
    uint8_t instrument = 0;         // 1..127; 0: the one the channel holds
    uint8_t velocity = noVelocity;  // 1..127 sets the channel's volume, as MIDI's note on
    uint32_t id = 0;                // the source's own number, handed back with its first sound

    static NoteEvent keyOff(uint8_t channel) {
        NoteEvent off;
        off.channel = channel;
        return off;
    }

    // The channel volume 1..64 a velocity 1..127 sets: 127 is the chip's full level, and the
    // steps are the volume command's own, so that a velocity sounds as the entry `C vv` would.
    static uint8_t volumeOfVelocity(uint8_t velocity) {
        const unsigned v = velocity > fullVelocity ? fullVelocity : velocity;
        return static_cast<uint8_t>((v * 64u + fullVelocity - 1u) / fullVelocity);
    }
};

#endif
