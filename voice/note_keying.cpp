// Keying notes: a pending release first, then F-number, block and the key-on bit of the halves
// the channel's voice uses.
#include "voice/note_keying.h"

#include "voice/opl3_layout.h"

namespace {

// Notes 13 and 14 carry the scale on past note 12: the F-numbers of notes 1 and 2 doubled, the
// same pitches an octave up, in the same block and still inside the chip's 10-bit F-number.
uint16_t frequencyOfNote(int8_t note) {
    if (note <= 12) {
        return noteFrequencies[note - 1];
    }
    return static_cast<uint16_t>(2 * noteFrequencies[(note - 13) & 1]);
}

}  // namespace

namespace voice {

void keyNote(RegisterShadow& chip, uint8_t channel, ChannelVoice& state, int8_t octave,
             int8_t note) {
    using namespace opl3;
    const uint16_t first = firstHalfOffset[channel];
    const uint16_t second = secondHalfOffset[channel];
    const uint16_t firstKey = static_cast<uint16_t>(keyBlockGroup + first);
    const uint16_t secondKey = static_cast<uint16_t>(keyBlockGroup + second);

    if ((state.keyFlags & keyOffPending) != 0) {
        state.keyFlags = static_cast<uint8_t>(state.keyFlags & ~(keyOffPending | keyedOn));
        chip.setRegister(firstKey, static_cast<uint8_t>(chip.registers[firstKey] & ~keyOnBit));
        chip.setRegister(secondKey, static_cast<uint8_t>(chip.registers[secondKey] & ~keyOnBit));
    }
    if (note == 15) {
        return;
    }

    const bool bothHalves = state.instrument != nullptr && state.instrument->algorithm >= 2;
    const uint16_t frequency = frequencyOfNote(note);
    state.frequency = frequency;
    state.octave = static_cast<uint8_t>(octave);
    const uint16_t up = static_cast<uint16_t>(frequency + state.detuneUp);
    const uint16_t down = static_cast<uint16_t>(frequency - state.detuneDown);

    if (bothHalves) {
        chip.setRegister(static_cast<uint16_t>(frequencyLowGroup + first),
                         static_cast<uint8_t>(down));
    }
    chip.setRegister(static_cast<uint16_t>(frequencyLowGroup + second), static_cast<uint8_t>(up));
    if ((state.keyFlags & keyOnPending) != 0) {
        state.keyFlags = static_cast<uint8_t>((state.keyFlags & ~keyOnPending) | keyedOn);
    }
    const uint8_t key = (state.keyFlags & keyedOn) != 0 ? keyOnBit : 0;
    const uint8_t block = static_cast<uint8_t>(octave << 2);
    chip.setRegister(firstKey, bothHalves ? static_cast<uint8_t>((down >> 8) | block | key) : 0);
    chip.setRegister(secondKey, static_cast<uint8_t>((up >> 8) | block | key));
}

}  // namespace voice
