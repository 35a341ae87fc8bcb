// Writing an instrument's voice into a channel and keeping carrier levels in step with volume.
// Every partial update takes the bits it keeps from the register shadow, never from the chip.
#include "voice/instrument_programming.h"

#include "voice/opl3_layout.h"

namespace {

bool joinsFourOperatorPair(uint8_t algorithm) {
    return algorithm == 2 || algorithm == 3;
}

// The chip's output bits are "on" bits, the stored panning names the outputs to leave out.
uint8_t outputBits(uint8_t panning) {
    return static_cast<uint8_t>((panning ^ 3) << 4);
}

uint8_t amplitudeOf(uint8_t levelByte) {
    return static_cast<uint8_t>(opl3::maxAttenuation - (levelByte & opl3::levelAttenuationMask));
}

}  // namespace

namespace voice {

void programInstrument(RegisterShadow& chip, uint8_t channel, ChannelVoice& state,
                       uint8_t masterVolume) {
    using namespace opl3;
    const InstrumentSlot* instrument = state.instrument;
    if (instrument == nullptr) {
        return;
    }
    const uint8_t algorithm = instrument->algorithm;
    state.volume = instrument->volume;
    state.detuneUp = static_cast<uint8_t>((instrument->detune + 1) / 2);
    state.detuneDown = static_cast<uint8_t>(instrument->detune / 2);

    if (channel < 6) {
        const uint8_t mask = static_cast<uint8_t>(1 << channel);
        const uint8_t kept = static_cast<uint8_t>(chip.registers[fourOperatorEnable] & ~mask);
        chip.setRegister(
            fourOperatorEnable,
            static_cast<uint8_t>(kept | (joinsFourOperatorPair(algorithm) ? mask : 0)));
    }
    // Feedback nibbles are written unmasked, as stored.
    const bool firstConnection = algorithm == 3 || algorithm == 5 || algorithm == 6;
    const bool secondConnection = algorithm == 1 || algorithm == 6;
    chip.setRegister(
        static_cast<uint16_t>(feedbackConnectionGroup + firstHalfOffset[channel]),
        static_cast<uint8_t>(outputBits(instrument->panning[1]) | (instrument->feedback[1] << 1) |
                             (firstConnection ? 1 : 0)));
    chip.setRegister(
        static_cast<uint16_t>(feedbackConnectionGroup + secondHalfOffset[channel]),
        static_cast<uint8_t>(outputBits(instrument->panning[0]) | (instrument->feedback[0] << 1) |
                             (secondConnection ? 1 : 0)));

    for (uint8_t i = 0; i < 4; ++i) {
        // Two-operator voices leave the first half idle.
        const uint8_t* image =
            (algorithm < 2 && i >= 2) ? silentOperator : instrument->operators[i];
        const uint16_t offset = operatorOffsets[channel][i];
        uint16_t amplitude = amplitudeOf(image[1]);
        if (carrierMask[algorithm][i] != 0) {
            amplitude = static_cast<uint16_t>(amplitude * instrument->volume / 64);
            amplitude = static_cast<uint16_t>(amplitude * masterVolume / 64);
        }
        // The volume is not limited, so an amplitude can pass 63; only six bits reach the chip.
        const uint8_t level = static_cast<uint8_t>((amplitude ^ maxAttenuation) & 63);
        chip.setRegister(static_cast<uint16_t>(operatorFlagsGroup + offset), image[0]);
        chip.setRegister(static_cast<uint16_t>(operatorLevelGroup + offset),
                         static_cast<uint8_t>((image[1] & levelKeyScaleMask) | level));
        chip.setRegister(static_cast<uint16_t>(attackDecayGroup + offset), image[2]);
        chip.setRegister(static_cast<uint16_t>(sustainReleaseGroup + offset), image[3]);
        chip.setRegister(static_cast<uint16_t>(waveformGroup + offset), image[4]);
    }
}

void setChannelVolume(RegisterShadow& chip, uint8_t channel, ChannelVoice& state, uint8_t volume,
                      uint8_t masterVolume) {
    using namespace opl3;
    const uint8_t limited = volume > 64 ? 64 : volume;
    state.volume = limited;
    const uint8_t effective = static_cast<uint8_t>(limited * masterVolume / 64);
    const InstrumentSlot* instrument = state.instrument;
    if (instrument == nullptr) {
        return;
    }
    for (uint8_t i = 0; i < 4; ++i) {
        if (carrierMask[instrument->algorithm][i] == 0) {
            continue;
        }
        const uint8_t amplitude = amplitudeOf(instrument->operators[i][1]);
        const uint8_t level = static_cast<uint8_t>(amplitude * effective / 64);
        const uint16_t reg =
            static_cast<uint16_t>(operatorLevelGroup + operatorOffsets[channel][i]);
        chip.setRegister(reg, static_cast<uint8_t>((chip.registers[reg] & levelKeyScaleMask) |
                                                   (maxAttenuation - level)));
    }
}

void setOperatorMultiplier(RegisterShadow& chip, uint8_t channel, uint8_t operatorIndex,
                           uint8_t value) {
    const uint16_t reg =
        static_cast<uint16_t>(opl3::operatorFlagsGroup + operatorOffsets[channel][operatorIndex]);
    chip.setRegister(reg, static_cast<uint8_t>((chip.registers[reg] & 0xF0) | (value & 0x0F)));
}

void setOperatorLevel(RegisterShadow& chip, uint8_t channel, uint8_t operatorIndex, uint8_t value) {
    using namespace opl3;
    // The value is an amplitude, 63 loudest, and no volume scales it.
    const uint16_t reg =
        static_cast<uint16_t>(operatorLevelGroup + operatorOffsets[channel][operatorIndex]);
    chip.setRegister(reg, static_cast<uint8_t>((chip.registers[reg] & levelKeyScaleMask) |
                                               (maxAttenuation - (value & 63))));
}

void setChannelFeedback(RegisterShadow& chip, uint8_t channel, int16_t which, uint8_t value) {
    uint16_t half;
    if (which == 0) {
        half = secondHalfOffset[channel];
    } else if (which == 1) {
        half = firstHalfOffset[channel];
    } else {
        return;
    }
    // Connection and output bits stay; bits 6..7 are cleared.
    const uint16_t reg = static_cast<uint16_t>(opl3::feedbackConnectionGroup + half);
    chip.setRegister(reg, static_cast<uint8_t>((chip.registers[reg] & 0x31) | ((value & 7) << 1)));
}

}  // namespace voice
