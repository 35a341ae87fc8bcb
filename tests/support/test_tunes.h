// Small tune images that show one behaviour each, and what the player does with them, found by
// running the player itself rather than written down by hand.
#ifndef FMTUNE_TESTS_SUPPORT_TEST_TUNES_H
#define FMTUNE_TESTS_SUPPORT_TEST_TUNES_H

#include <cstdint>
#include <vector>

#include "tests/support/tune_image_builder.h"

namespace test_tunes {

// Instrument 1: a two-operator voice whose modulator is silent, so it sounds as a pure sine at
// the note's frequency; fast attack, full sustain, fastest release.
test_tune::Instrument sineInstrument();

// One note (semitone 1..12, octave) on channel 0 at line 0 of pattern 0, which each of `orders`
// order positions plays; the rest of the tune is empty lines.
test_tune::Tune singleNoteTune(int semitone, int octave, int orders = 1, uint8_t speed = 6);

// Lines step every 256 ticks (speed 0) at 18 ticks per second: four positions of 64 lines take
// over an hour before the order list comes round.
test_tune::Tune neverRepeatingTune();

// Every register write of loading and ticking, with the tick it was made in (0: load).
struct Write {
    uint32_t tick;
    uint16_t reg;
    uint8_t value;
};
std::vector<Write> traceWrites(const std::vector<uint8_t>& image, uint32_t ticks);

// The ticks until the player reports the repeat, counted by the player.
uint32_t ticksUntilRepeat(const std::vector<uint8_t>& image);

// A note keyed on by the player: tick, chip register bank and channel 0..8 within it, and its
// frequency f = F x 49716 / 2^(20 - block) from the F-number and block it was keyed with.
struct KeyOn {
    uint32_t tick;
    uint16_t channel;  // 0x000..0x008 or 0x100..0x108
    double frequency;
};
std::vector<KeyOn> keyOns(const std::vector<uint8_t>& image, uint32_t ticks);

// Tick-by-tick: the first tick after `from` that writes any frequency or key register.
uint32_t nextPitchChange(const std::vector<uint8_t>& image, uint32_t from, uint32_t ticks);

}  // namespace test_tunes

#endif
