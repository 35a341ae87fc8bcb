// Pitch: f = F-number x 49716 / 2^(20 - block), times the operator's multiplier, measured from
// the rendered sound.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <memory>

#include "tests/support/audio_analysis.h"
#include "tests/synth/chip_programming.h"

namespace {

using namespace chip_test;

// One voice setting and the pitch factor expected of it. The register value and the multiplier are
// kept apart because they are not always equal: register 0 gives 0.5, 11 gives 10 and 14 gives 15.
struct PitchCase {
    unsigned channel;
    uint16_t fnum;
    uint8_t block;
    uint8_t multiplierRegister;
    double multiplier;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PitchCase. The int{} conversions print the uint8_t fields as numbers instead of characters.
void PrintTo(const PitchCase& c, std::ostream* out) {
    *out << "channel " << c.channel << " F-number " << c.fnum << " block " << int{c.block}
         << " multiplier " << int{c.multiplierRegister};
}

// For F-number 577, block 4 and multiplier 1 this is 577 x 49716 / 65536, about 437.7 Hz.
double documentedFrequency(const PitchCase& c) {
    return c.fnum * 49716.0 / std::pow(2.0, 20 - c.block) * c.multiplier;
}

class Pitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(Pitch, MatchesFnumberBlockAndMultiplier) {
    const PitchCase& c = GetParam();
    auto synth = std::make_unique<Opl3Synth>();
    OperatorSetup carrier;
    // The multiplier takes the low four bits, so a case value above 15 would run into the flag
    // bits.
    carrier.flags = static_cast<uint8_t>(0x20 | c.multiplierRegister);
    playCarrier(*synth, c.channel, carrier, c.fnum, c.block);
    const Stereo out = render(*synth, 1 << 15);
    const double expected = documentedFrequency(c);
    const double measured =
        audio_analysis::strongestFrequency(asFloat(out.left), Opl3Synth::sampleRate, 20.0, 12000.0);
    // The tolerance is 0.05 Hz up to 100 Hz and 0.05 percent, under one cent, above that. The
    // lowest case, at 48.5 Hz, gets the fixed 0.05; 437.7 Hz gets about 0.22.
    EXPECT_NEAR(measured, expected, std::max(0.05, expected * 5e-4));
}

// The multiplier register runs 0.5, 1, 2, ... 10, 10, 12, 12, 15, 15.
INSTANTIATE_TEST_SUITE_P(
    Table, Pitch,
    ::testing::Values(PitchCase{0, 577, 4, 1, 1.0}, PitchCase{3, 686, 5, 1, 1.0},
                      PitchCase{8, 345, 3, 1, 1.0}, PitchCase{1, 1023, 7, 1, 1.0},
                      PitchCase{2, 512, 2, 0, 0.5}, PitchCase{5, 400, 2, 2, 2.0},
                      PitchCase{6, 300, 2, 3, 3.0}, PitchCase{7, 300, 2, 7, 7.0},
                      PitchCase{4, 300, 2, 10, 10.0}, PitchCase{0, 300, 2, 11, 10.0},
                      PitchCase{0, 300, 2, 12, 12.0}, PitchCase{0, 300, 2, 13, 12.0},
                      PitchCase{0, 250, 2, 14, 15.0}, PitchCase{0, 250, 2, 15, 15.0},
                      PitchCase{9, 577, 4, 1, 1.0}, PitchCase{17, 433, 6, 1, 1.0},
                      PitchCase{13, 600, 3, 4, 4.0}));

// Raising the block by one doubles the pitch at the same F-number.
TEST(PitchOctaves, EachBlockDoublesTheFrequency) {
    // Zero means nothing has been measured yet, so block 1 only sets the reference and the
    // comparisons start with block 2.
    double previous = 0.0;
    for (uint8_t block = 1; block <= 7; ++block) {
        auto synth = std::make_unique<Opl3Synth>();
        playCarrier(*synth, 0, OperatorSetup{}, 600, block);
        const double f = audio_analysis::strongestFrequency(asFloat(render(*synth, 1 << 15).left),
                                                            Opl3Synth::sampleRate, 10.0, 12000.0);
        if (previous > 0.0) {
            // Only the ratio of neighbouring blocks is checked, so the operator's multiplier, the
            // same in each, cancels out.
            EXPECT_NEAR(audio_analysis::semitonesBetween(f, previous), 12.0, 0.01)
                << "block " << int{block};
        }
        previous = f;
    }
}

}  // namespace
