// The chip's fixed arithmetic: its log-sine and exponent tables, the waveforms built from them,
// the key-scale level steps, the multipliers and the envelope generator's step pattern. Built
// once, shared by every synth, read-only afterwards.
#ifndef FMTUNE_SYNTH_OPL3_TABLES_H
#define FMTUNE_SYNTH_OPL3_TABLES_H

#include <cstdint>

namespace opl3chip {

// Attenuation is counted in 1/256 of a 6 dB step; the envelope in 0.1875 dB steps, which are
// 8 of those units.
constexpr uint16_t envelopeToAttenuationShift = 3;
constexpr uint16_t envelopeSilent = 0x1FF;

// A waveform entry: log attenuation in its low 13 bits, the sign in bit 13, so that adding the
// envelope's attenuation (at most 0xFF8) to an entry gives the output table's index directly.
// A point that the waveform holds at zero gets an attenuation far past audibility (the output
// is zero from 12 whole 6 dB steps on).
constexpr uint16_t waveNegative = 0x2000;
constexpr uint16_t waveAttenuationMask = 0x1FFF;
constexpr uint16_t waveMuted = 0x0FFF;
constexpr unsigned outputEntries = 0x4000;
static_assert(waveMuted + (envelopeSilent << envelopeToAttenuationShift) <= waveAttenuationMask,
              "an entry plus the largest envelope attenuation must stay clear of the sign bit");

constexpr unsigned waveformCount = 8;
constexpr unsigned phaseSteps = 1024;

// The envelope step pattern is looked up by the rate and by the state of the chip's envelope
// counter on that sample, folded into one row number (see envelopeRow).
constexpr unsigned envelopeRows = 128;
constexpr unsigned envelopeRates = 64;

struct Tables {
    uint16_t logSine[256];    // -log2(sin) of the first quarter wave, in attenuation units
    uint16_t magnitude[256];  // 2^(-fraction) scaled to the chip's 12-bit output, by fraction
    uint16_t waveforms[waveformCount][phaseSteps];
    // The signed output by waveform entry plus envelope attenuation: the exponent table shifted
    // by whole 6 dB steps, negated for the negative half.
    int16_t output[outputEntries];
    // Per counter state and rate: 0 = no step on this sample, otherwise the step size exponent.
    uint8_t envelopeShift[envelopeRows][envelopeRates];
};

const Tables& tables();

// The envelope row for one sample: whether the counter ticked on it, the position of the lowest
// set bit of the counter (0 when none of its low 13 bits is set) and its two lowest bits.
constexpr unsigned envelopeRow(bool tick, unsigned lowestBit, unsigned lowBits) {
    return (tick ? 64u : 0u) | (lowestBit << 2) | lowBits;
}

// Register multiplier values 0..15 as twice the factor: 0.5, 1, 2, ... 10, 10, 12, 12, 15, 15.
extern const uint8_t doubledMultiplier[16];

// Key-scale attenuation of the highest octave, by the top four F-number bits, in 0.75 dB units.
extern const uint8_t keyScaleTopOctave[16];

// The output for a waveform entry at an envelope attenuation (in attenuation units).
inline int32_t waveOutput(const Tables& t, uint16_t entry, uint32_t envelope) {
    return t.output[entry + envelope];
}

}  // namespace opl3chip

#endif
