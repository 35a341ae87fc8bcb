/*
 * Turns voice settings into register writes and rendered audio into values that tests can compare.
 * Channels 0..17 are split into two banks of nine, and every register address is built from bank,
 * group and position within the bank. The setters each write whole registers, so a call replaces
 * all the fields that share a byte. A voice is programmed first and keyed last, then rendered and
 * measured.
 */
#include "tests/synth/chip_programming.h"

#include <cmath>
#include <cstdlib>

namespace chip_test {

namespace {

// Register offsets of the two operators of channels 0..8 within a bank.
const uint8_t slotOffsets[9][2] = {{0x00, 0x03}, {0x01, 0x04}, {0x02, 0x05},
                                   {0x08, 0x0B}, {0x09, 0x0C}, {0x0A, 0x0D},
                                   {0x10, 0x13}, {0x11, 0x14}, {0x12, 0x15}};

uint16_t bankOf(unsigned channel) {
    return channel >= 9 ? 0x100 : 0x000;
}

}  // namespace

OperatorSetup silentOperator() {
    OperatorSetup setup;
    setup.attackDecay = 0x00;
    return setup;
}

uint16_t operatorRegister(uint16_t group, unsigned channel, unsigned slot) {
    // OR acts as addition here, because the offsets stay below 0x20 and the groups are multiples
    // of it. Group 0x40, channel 10, slot 1 gives 0x100 | 0x40 | 0x04 = 0x144.
    return static_cast<uint16_t>(bankOf(channel) | group | slotOffsets[channel % 9][slot]);
}

uint16_t channelRegister(uint16_t group, unsigned channel) {
    return static_cast<uint16_t>(bankOf(channel) | group | (channel % 9));
}

void setOperator(Opl3Synth& synth, unsigned channel, unsigned slot, const OperatorSetup& setup) {
    synth.write(operatorRegister(0x20, channel, slot), setup.flags);
    synth.write(operatorRegister(0x40, channel, slot), setup.level);
    synth.write(operatorRegister(0x60, channel, slot), setup.attackDecay);
    synth.write(operatorRegister(0x80, channel, slot), setup.sustainRelease);
    synth.write(operatorRegister(0xE0, channel, slot), setup.waveform);
}

void setConnection(Opl3Synth& synth, unsigned channel, uint8_t feedback, bool additive,
                   uint8_t outputs) {
    const uint8_t value =
        static_cast<uint8_t>(outputs | ((feedback & 7) << 1) | (additive ? 1 : 0));
    synth.write(channelRegister(0xC0, channel), value);
}

void setFrequency(Opl3Synth& synth, unsigned channel, uint16_t fnum, uint8_t block, bool key) {
    synth.write(channelRegister(0xA0, channel), static_cast<uint8_t>(fnum & 0xFF));
    // The key bit shares this byte with the block and the top two F-number bits, so it goes out
    // after the low byte is in place. F-number 577 (0x241), block 4, key on gives 0x41, then 0x32.
    const uint8_t high =
        static_cast<uint8_t>((key ? 0x20 : 0x00) | ((block & 7) << 2) | ((fnum >> 8) & 3));
    synth.write(channelRegister(0xB0, channel), high);
}

void enableOpl3(Opl3Synth& synth) {
    synth.write(0x105, 0x01);
}

void playCarrier(Opl3Synth& synth, unsigned channel, const OperatorSetup& carrier, uint16_t fnum,
                 uint8_t block) {
    // With FM wiring, a modulator that never rises leaves the carrier's waveform unmodulated.
    setOperator(synth, channel, 0, silentOperator());
    setOperator(synth, channel, 1, carrier);
    setConnection(synth, channel, 0, false);
    setFrequency(synth, channel, fnum, block, true);
}

Stereo render(Opl3Synth& synth, size_t frames) {
    std::vector<int16_t> interleaved(frames * 2);
    synth.generate(interleaved.data(), frames);
    Stereo out;
    out.left.resize(frames);
    out.right.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        out.left[i] = interleaved[2 * i];
        out.right[i] = interleaved[2 * i + 1];
    }
    return out;
}

std::vector<float> asFloat(const std::vector<int32_t>& samples) {
    std::vector<float> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        out[i] = static_cast<float>(samples[i]) / 32768.0f;
    }
    return out;
}

bool allZero(const std::vector<int32_t>& samples) {
    for (int32_t s : samples) {
        if (s != 0) {
            return false;
        }
    }
    return true;
}

double attenuationDb(int32_t sample) {
    const int magnitude = std::abs(sample);
    // Zero has no finite attenuation; 200 dB lies beyond the 72.2 dB of the smallest nonzero
    // sample, so threshold searches count silence as fully decayed. Half scale, 2042, gives 6.02
    // dB.
    if (magnitude == 0) {
        return 200.0;
    }
    return 20.0 * std::log10(fullScale / magnitude);
}

}  // namespace chip_test
