// Keying notes: a pending release first, then F-number, block and the key-on bit of the halves
// the channel's voice uses.
#include "voice/note_keying.h"

#include "voice/opl3_layout.h"

namespace {

using namespace opl3;
using namespace voice;

// Notes 13 and 14 carry the scale on past note 12: the F-numbers of notes 1 and 2 doubled, the
// same pitches an octave up, in the same block and still inside the chip's 10-bit F-number.
uint16_t frequencyOfNote(int8_t note) {
    if (note <= voice::notesPerOctave) {
        return noteFrequencies[note - 1];
    }
    return static_cast<uint16_t>(2 * noteFrequencies[(note - voice::notesPerOctave - 1) & 1]);
}

// The detune spreads the halves around the note: the second sounds above it, the first below,
// in the chip's unsigned F-number arithmetic.
uint16_t secondHalfFrequency(const ChannelVoice& state, uint16_t frequency) {
    return static_cast<uint16_t>(frequency + state.detuneUp);
}
uint16_t firstHalfFrequency(const ChannelVoice& state, uint16_t frequency) {
    return static_cast<uint16_t>(frequency - state.detuneDown);
}

// Both halves are written, whatever the voice; their F-number and block bits stay.
void releaseKey(RegisterShadow& chip, uint16_t firstKey, uint16_t secondKey) {
    chip.setRegister(firstKey, replaceBits(chip.registers[firstKey], keyOnBit, 0));
    chip.setRegister(secondKey, replaceBits(chip.registers[secondKey], keyOnBit, 0));
}

// Bits 5..7 of 0xB0, the key-on bit among them, stay as the shadow has them; the F-number's
// high part is masked to its two bits.
void writeSoundingPitch(RegisterShadow& chip, uint16_t half, uint16_t frequency, uint8_t octave) {
    chip.setRegister(channelRegister(frequencyLowGroup, half), lowByte(frequency));
    const uint16_t keyBlock = channelRegister(keyBlockGroup, half);
    const uint8_t pitch = static_cast<uint8_t>(
        (octave << blockShift) | ((frequency >> frequencyHighShift) & frequencyHighMask));
    chip.setRegister(keyBlock, replaceBits(chip.registers[keyBlock], blockAndFrequencyHigh, pitch));
}

}  // namespace

namespace voice {

void keyNote(RegisterShadow& chip, uint8_t channel, ChannelVoice& state, int8_t octave,
             int8_t note) {
    const uint16_t first = firstHalfOffset[channel];
    const uint16_t second = secondHalfOffset[channel];
    const uint16_t firstKey = channelRegister(keyBlockGroup, first);
    const uint16_t secondKey = channelRegister(keyBlockGroup, second);

    if ((state.keyFlags & keyOffPending) != 0) {
        state.keyFlags = static_cast<uint8_t>(state.keyFlags & ~(keyOffPending | keyedOn));
        releaseKey(chip, firstKey, secondKey);
    }
    if (note == keyOffNote) {
        return;
    }

    const bool bothHalves =
        state.instrument != nullptr && usesFirstHalf(state.instrument->algorithm);
    const uint16_t frequency = frequencyOfNote(note);
    state.frequency = frequency;
    state.octave = static_cast<uint8_t>(octave);
    const uint16_t up = secondHalfFrequency(state, frequency);
    const uint16_t down = firstHalfFrequency(state, frequency);

    // Each half's low F-number byte is in place before the register with its high bits and key.
    if (bothHalves) {
        chip.setRegister(channelRegister(frequencyLowGroup, first), lowByte(down));
    }
    chip.setRegister(channelRegister(frequencyLowGroup, second), lowByte(up));
    if ((state.keyFlags & keyOnPending) != 0) {
        state.keyFlags = static_cast<uint8_t>((state.keyFlags & ~keyOnPending) | keyedOn);
    }
    const uint8_t key = (state.keyFlags & keyedOn) != 0 ? keyOnBit : 0;
    const uint8_t block = static_cast<uint8_t>(octave);
    // Unmasked: table F-numbers with the detune stay inside ten bits, octaves inside three.
    chip.setRegister(firstKey, bothHalves ? keyBlockByte(down, block, key) : 0);
    chip.setRegister(secondKey, keyBlockByte(up, block, key));
}

// Both halves, the second first, whatever the voice: a slide on a two-operator voice also moves
// the idle first half.
void retune(RegisterShadow& chip, uint8_t channel, const ChannelVoice& state) {
    // One loop rather than two calls keeps the 16-bit program smaller.
    const uint16_t halves[2] = {secondHalfOffset[channel], firstHalfOffset[channel]};
    const uint16_t pitches[2] = {secondHalfFrequency(state, state.frequency),
                                 firstHalfFrequency(state, state.frequency)};
    for (uint8_t i = 0; i < 2; ++i) {
        writeSoundingPitch(chip, halves[i], pitches[i], state.octave);
    }
}

}  // namespace voice
