// Programs voices on the synth through the chip's documented register map, and renders.
#ifndef FMTUNE_TESTS_SYNTH_CHIP_PROGRAMMING_H
#define FMTUNE_TESTS_SYNTH_CHIP_PROGRAMMING_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "synth/opl3_synth.h"

namespace chip_test {

// The full output of one operator at zero attenuation.
constexpr double fullScale = 4084.0;

struct OperatorSetup {
    uint8_t flags = 0x21;  // sustained envelope, multiplier 1
    uint8_t level = 0x00;
    uint8_t attackDecay = 0xF0;
    uint8_t sustainRelease = 0x00;
    uint8_t waveform = 0;
};

// An operator whose envelope never rises: attack rate 0.
OperatorSetup silentOperator();

// Register of a per-operator group (0x20, 0x40, 0x60, 0x80, 0xE0) for channel 0..17, slot 0..1.
uint16_t operatorRegister(uint16_t group, unsigned channel, unsigned slot);
// Register of a per-channel group (0xA0, 0xB0, 0xC0) for channel 0..17.
uint16_t channelRegister(uint16_t group, unsigned channel);

void setOperator(Opl3Synth& synth, unsigned channel, unsigned slot, const OperatorSetup& setup);
// 0xC0: feedback 0..7, connection bit, output bits (0x10 A, 0x20 B).
void setConnection(Opl3Synth& synth, unsigned channel, uint8_t feedback, bool additive,
                   uint8_t outputs = 0x30);
void setFrequency(Opl3Synth& synth, unsigned channel, uint16_t fnum, uint8_t block, bool key);
void enableOpl3(Opl3Synth& synth);

// One ordinary two-operator voice: a silent modulator (FM) and the given carrier, keyed on.
void playCarrier(Opl3Synth& synth, unsigned channel, const OperatorSetup& carrier, uint16_t fnum,
                 uint8_t block);

struct Stereo {
    std::vector<int32_t> left;
    std::vector<int32_t> right;
};
Stereo render(Opl3Synth& synth, size_t frames);
std::vector<float> asFloat(const std::vector<int32_t>& samples);
bool allZero(const std::vector<int32_t>& samples);

// Attenuation in dB of a sample against one operator's full output.
double attenuationDb(int32_t sample);

}  // namespace chip_test

#endif
