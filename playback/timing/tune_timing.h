// Timing facts a front end needs before it plays a tune: whether its tick rate can be played at
// all, and how long it runs until it first comes back to an order position it has played.
#ifndef FMTUNE_PLAYBACK_TIMING_TUNE_TIMING_H
#define FMTUNE_PLAYBACK_TIMING_TUNE_TIMING_H

#include <cstdint>
#include <string>

#include "outcome/refusal.h"

class PlayerView;

// A tune that has not repeated after this much playing time is cut there. Order lists of up to
// 255 positions at the slowest speeds run for many hours before they repeat; nobody wants a
// render of that by accident.
constexpr uint32_t maxTuneSeconds = 60 * 60;

// Whether a loaded player's tick rate can be played. A rate field of 0, 1 or 2 gives a rate of 0
// ticks per second: such a tune would never advance, and there is no sound reading of it, so every
// front end refuses it with the reason rather than guessing a rate.
Refusal checkTickRate(int16_t tickRate);

struct TuneLength {
    uint64_t ticks = 0;     // the tick that reported the repeat, or the tick limit
    bool repeated = false;  // false: the limit was reached first
};

// The tick limit that corresponds to maxTuneSeconds at the player's tick rate.
uint64_t tickLimit(const PlayerView& player);

// Ticks a fresh player through a checked image, discarding its writes, until it reports the
// repeat or reaches the limit. The image's tick rate must be playable.
TuneLength measureTuneLength(const uint8_t* image);

// The ticks from the first repeat to the second, as a play that keeps looping counts them: one
// time round the looped part, whose timing may differ from the first pass's (a speed the first
// pass left behind); 0 when the second repeat does not come within the limit after the first.
uint64_t measureLoopTicks(const uint8_t* image);

// "m:ss" for a whole number of seconds, "m:ss.cc" when hundredths are asked for.
std::string formatDuration(double seconds, bool hundredths);

#endif
