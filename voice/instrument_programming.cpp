// Writing an instrument's voice into a channel and keeping carrier levels in step with volume.
// Every partial update takes the bits it keeps from the register shadow, never from the chip.
#include "voice/instrument_programming.h"

#include "voice/opl3_layout.h"

namespace {

using namespace opl3;
using namespace voice;

// The chip's output bits are "on" bits, the stored panning names the outputs to leave out.
uint8_t outputBits(uint8_t panning) {
    return static_cast<uint8_t>((panning ^ outputAll) << outputShift);
}

// Feedback nibbles are written unmasked, as stored: a value above 7 reaches the output bits.
uint8_t feedbackConnectionByte(uint8_t panning, uint8_t feedback, bool connection) {
    return static_cast<uint8_t>(outputBits(panning) | (feedback << feedbackShift) |
                                (connection ? connectionBit : 0));
}

// Levels are worked as amplitudes, 63 loudest, so that scaling by volume makes them softer.
uint8_t amplitudeOf(uint8_t levelByte) {
    return static_cast<uint8_t>(maxAttenuation - (levelByte & levelAttenuationMask));
}

uint8_t scaledByVolume(uint8_t amplitude, uint8_t volume) {
    return static_cast<uint8_t>(amplitude * volume / voice::fullVolume);
}

void writeFourOperatorBit(RegisterShadow& chip, uint8_t channel, uint8_t algorithm) {
    const uint8_t bit = fourOperatorBit(channel);
    chip.setRegister(fourOperatorEnable, replaceBits(chip.registers[fourOperatorEnable], bit,
                                                     joinsFourOperatorPair(algorithm) ? bit : 0));
}

void writeConnections(RegisterShadow& chip, uint8_t channel, const InstrumentSlot& instrument) {
    const uint8_t algorithm = instrument.algorithm;
    chip.setRegister(channelRegister(feedbackConnectionGroup, firstHalfOffset[channel]),
                     feedbackConnectionByte(instrument.panning[1], instrument.feedback[1],
                                            firstHalfConnection(algorithm)));
    chip.setRegister(channelRegister(feedbackConnectionGroup, secondHalfOffset[channel]),
                     feedbackConnectionByte(instrument.panning[0], instrument.feedback[0],
                                            secondHalfConnection(algorithm)));
}

void writeOperator(RegisterShadow& chip, uint16_t offset, const uint8_t* image, bool isCarrier,
                   uint8_t instrumentVolume, uint8_t masterVolume) {
    // Worked in 16 bits and not limited: a stored instrument volume above 64 can take an
    // amplitude past 63, and then only six bits of it reach the chip.
    uint16_t amplitude = amplitudeOf(image[levelByte]);
    if (isCarrier) {
        amplitude = static_cast<uint16_t>(amplitude * instrumentVolume / voice::fullVolume);
        amplitude = static_cast<uint16_t>(amplitude * masterVolume / voice::fullVolume);
    }
    const uint8_t level = static_cast<uint8_t>((amplitude ^ maxAttenuation) & levelAttenuationMask);
    chip.setRegister(operatorRegister(operatorFlagsGroup, offset), image[flagsByte]);
    chip.setRegister(operatorRegister(operatorLevelGroup, offset),
                     static_cast<uint8_t>((image[levelByte] & levelKeyScaleMask) | level));
    chip.setRegister(operatorRegister(attackDecayGroup, offset), image[attackDecayByte]);
    chip.setRegister(operatorRegister(sustainReleaseGroup, offset), image[sustainReleaseByte]);
    chip.setRegister(operatorRegister(waveformGroup, offset), image[waveformByte]);
}

// Bits 0..5 of a 0x40 register become the attenuation of the amplitude; key-scale bits stay.
void writeLevel(RegisterShadow& chip, uint16_t reg, uint8_t amplitude) {
    chip.setRegister(reg, replaceBits(chip.registers[reg], levelAttenuationMask,
                                      static_cast<uint8_t>(maxAttenuation - amplitude)));
}

}  // namespace

namespace voice {

void programInstrument(RegisterShadow& chip, uint8_t channel, ChannelVoice& state,
                       uint8_t masterVolume) {
    const InstrumentSlot* instrument = state.instrument;
    if (instrument == nullptr) {
        return;
    }
    const uint8_t algorithm = instrument->algorithm;
    state.volume = instrument->volume;
    // The odd unit of the detune goes up.
    state.detuneUp = static_cast<uint8_t>((instrument->detune + 1) / 2);
    state.detuneDown = static_cast<uint8_t>(instrument->detune / 2);

    if (channel < pairedChannels) {
        writeFourOperatorBit(chip, channel, algorithm);
    }
    writeConnections(chip, channel, *instrument);
    for (uint8_t i = 0; i < 4; ++i) {
        // Two-operator voices leave the first half idle.
        const uint8_t* image =
            (!usesFirstHalf(algorithm) && i >= 2) ? silentOperator : instrument->operators[i];
        writeOperator(chip, operatorOffsets[channel][i], image, carrierMask[algorithm][i] != 0,
                      instrument->volume, masterVolume);
    }
}

void setChannelVolume(RegisterShadow& chip, uint8_t channel, ChannelVoice& state, uint8_t volume,
                      uint8_t masterVolume) {
    const uint8_t limited = volume > fullVolume ? fullVolume : volume;
    state.volume = limited;
    const uint8_t effective = scaledByVolume(limited, masterVolume);
    const InstrumentSlot* instrument = state.instrument;
    if (instrument == nullptr) {
        return;
    }
    for (uint8_t i = 0; i < 4; ++i) {
        if (carrierMask[instrument->algorithm][i] == 0) {
            continue;
        }
        // The base level is the instrument's own, not what a riff may have left in the register.
        const uint8_t amplitude = amplitudeOf(instrument->operators[i][levelByte]);
        writeLevel(chip, operatorRegister(operatorLevelGroup, operatorOffsets[channel][i]),
                   scaledByVolume(amplitude, effective));
    }
}

void setOperatorMultiplier(RegisterShadow& chip, uint8_t channel, uint8_t operatorIndex,
                           uint8_t value) {
    const uint16_t reg =
        operatorRegister(operatorFlagsGroup, operatorOffsets[channel][operatorIndex]);
    chip.setRegister(reg, replaceBits(chip.registers[reg], multiplierMask, value & multiplierMask));
}

void setOperatorLevel(RegisterShadow& chip, uint8_t channel, uint8_t operatorIndex, uint8_t value) {
    // The value is an amplitude, 63 loudest, and no volume scales it.
    writeLevel(chip, operatorRegister(operatorLevelGroup, operatorOffsets[channel][operatorIndex]),
               static_cast<uint8_t>(value & levelAttenuationMask));
}

void setChannelFeedback(RegisterShadow& chip, uint8_t channel, int16_t which, uint8_t value) {
    // Which half as feedback[] numbers them: 0 the second, 1 the first.
    uint16_t half;
    if (which == 0) {
        half = secondHalfOffset[channel];
    } else if (which == 1) {
        half = firstHalfOffset[channel];
    } else {
        return;
    }
    // Connection and outputs A and B stay; outputs C and D (bits 6..7) are cleared.
    const uint16_t reg = channelRegister(feedbackConnectionGroup, half);
    const uint8_t feedback = static_cast<uint8_t>((value & feedbackMask) << feedbackShift);
    chip.setRegister(reg, replaceBits(chip.registers[reg], feedbackBits | outputsCD, feedback));
}

}  // namespace voice
