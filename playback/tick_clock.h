// Where the player's ticks fall on a sample clock. Each position is computed from the tick number
// itself rather than by adding a rounded period, so a tune of any length neither drifts nor
// accumulates rounding error.
#ifndef FMTUNE_PLAYBACK_TICK_CLOCK_H
#define FMTUNE_PLAYBACK_TICK_CLOCK_H

#include <cstdint>

// The frame at which tick `tick` happens: round(tick x frameRate / tickRate), halves rounded up.
// tickRate must be above 0. Exact for any tick count a tune can reach in 64-bit arithmetic.
inline uint64_t tickFrame(uint64_t tick, uint32_t frameRate, uint32_t tickRate) {
    return (2 * tick * frameRate + tickRate) / (2 * static_cast<uint64_t>(tickRate));
}

// The sample at which tick `tick` happens on a clock that may only fall behind, never run ahead:
// floor(tick x sampleRate / tickRate). Register logs use it so that a wait never has to be
// negative and the sum of all waits is the exact elapsed time.
inline uint64_t tickSampleFloor(uint64_t tick, uint32_t sampleRate, uint32_t tickRate) {
    return tick * sampleRate / tickRate;
}

#endif
