// MIDI's note numbers as the tracker names notes: note 60, middle C, is C-4, the note the lower
// row of the piano keys plays at the editor's first octave (z), so that a keyboard and the
// computer's keys agree. Note n is octave n / 12 - 1, so MIDI's range reaches past the chip's
// C#0..C-8 (notes 13..108) at both ends; notes outside it are not played.
#ifndef FMTUNE_HOST_COMMON_LIVE_INPUT_MIDI_PITCH_H
#define FMTUNE_HOST_COMMON_LIVE_INPUT_MIDI_PITCH_H

#include <cstdint>

constexpr int midiNoteOfC0 = 12;

// Semitones from C-0 (editing/text/cell_value.h's pitch): C-4 is 48, whose note byte is block 3's
// twelfth note, the C that ends it.
constexpr int pitchOfMidiNote(uint8_t note) {
    return static_cast<int>(note) - midiNoteOfC0;
}

#endif
