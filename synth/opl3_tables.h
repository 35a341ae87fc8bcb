// The chip's fixed arithmetic, built once by formula: its log-sine and exponent tables, the
// frequency multipliers, the key-scale level steps and the envelope step sizes.
#ifndef FMTUNE_SYNTH_OPL3_TABLES_H
#define FMTUNE_SYNTH_OPL3_TABLES_H

#include <cstdint>

namespace synth {

// The envelope clock's state on one frame, folded into one index: whether the clock ticks on
// it, the position + 1 of the timer's lowest set bit (0 when its low 13 bits are clear) and its
// two lowest bits.
constexpr unsigned clockStates = 2 * 14 * 4;
constexpr unsigned clockIndex(unsigned egState, unsigned egAdd, unsigned timerLow) {
    return (egState * 14 + egAdd) * 4 + timerLow;
}

constexpr unsigned stoppedRate = 64;

// A waveform entry: log attenuation in the low 13 bits (0x1000 where the wave is held silent),
// bit 14 set for the negative half. Adding level * 8 gives the index of the output.
constexpr uint16_t waveNegative = 0x4000;
constexpr uint32_t silentLog = 0x1000;

struct Tables {
    uint16_t logSine[256];   // -log2 of the first quarter sine, 1/256 steps
    uint16_t exponent[256];  // 2^(-fraction), 1024..2042
    uint16_t wave[8][1024];  // by 10-bit phase
    // By wave entry + level: the size (exponent[v & 0xFF] * 2) >> (v >> 8) of v = log + level,
    // 0 from 0xC00 on, and its one's complement where the entry is negative. Each half is wide
    // enough for any log (at most 0x1000) plus any level ((0x1FF + 63 * 4 + 224 + 26) * 8:
    // envelope, total level, key-scale level, tremolo), so the sum needs no clamping and never
    // reaches the other half.
    int16_t output[2 * waveNegative];
    // The noise register after 36 steps (one frame), by each of its three bytes: XOR the three.
    uint32_t noiseFrame[3][256];
    uint32_t noiseChunk[3][256];  // the same for 64 frames
    // Envelope step exponent by effective rate 0..63 and clock state: 0 = no step this frame,
    // otherwise the step is 1 << (shift - 1) (decay) or the attack's (~rout) >> (4 - shift).
    // Row `stoppedRate` is all 0: a rate register of 0 never steps, whatever the key scaling.
    uint8_t envelopeShift[65][clockStates];
    // The same as the step a decay, sustain or release adds to the attenuation: 0, 1, 2 or 4.
    uint8_t envelopeStep[65][clockStates];
};

const Tables& tables();

// Twice the frequency multiplier by register value: 0.5, 1, 2, ... 10, 10, 12, 12, 15, 15.
constexpr uint8_t doubledMultiplier[16] = {1,  2,  4,  6,  8,  10, 12, 14,
                                           16, 18, 20, 20, 24, 24, 30, 30};

// Key-scale level of block 8 by the top four F-number bits, in 0.75 dB units.
constexpr uint8_t keyScaleLevelTable[16] = {0,  32, 40, 45, 48, 51, 53, 55,
                                            56, 58, 59, 60, 61, 62, 63, 64};
// How far the key-scale level is shifted down by the register's setting: off, 3, 1.5, 6 dB/oct.
constexpr uint8_t keyScaleLevelShift[4] = {8, 1, 2, 0};

}  // namespace synth

#endif
