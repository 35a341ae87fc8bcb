// Output level: total level in 0.75 dB steps and key-scale level by octave and F-number, read
// from a square wave whose every sample is at the operator's current attenuation.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <memory>

#include "tests/synth/chip_programming.h"

namespace {

using namespace chip_test;

double steadyAttenuation(uint8_t levelRegister, uint16_t fnum, uint8_t block) {
    auto synth = std::make_unique<Opl3Synth>();
    enableOpl3(*synth);
    OperatorSetup carrier;
    carrier.level = levelRegister;
    carrier.waveform = 6;
    playCarrier(*synth, 0, carrier, fnum, block);
    const std::vector<int32_t> out = render(*synth, 64).left;
    return attenuationDb(out[10]);
}

// The chip's 0.75 dB is an eighth of its 6 dB step, which is a halving (6.02 dB); and the
// output is an integer, whose rounding weighs more at low amplitudes.
double levelTolerance(double db) {
    const double magnitude = fullScale * std::pow(10.0, -db / 20.0);
    return db * 0.005 + 20.0 * std::log10(1.0 + 1.0 / magnitude) + 0.02;
}

TEST(TotalLevel, EachStepIsThreeQuartersOfADecibel) {
    for (uint8_t level : {uint8_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{5}, uint8_t{8}, uint8_t{13},
                          uint8_t{16}, uint8_t{24}, uint8_t{31}, uint8_t{40}, uint8_t{48}}) {
        const double expected = 0.75 * level;
        EXPECT_NEAR(steadyAttenuation(level, 512, 4), expected, levelTolerance(expected))
            << "total level " << int{level};
    }
}

TEST(TotalLevel, NeighbouringLevelsDifferByOneStep) {
    for (uint8_t level = 0; level < 12; ++level) {
        const double step = steadyAttenuation(static_cast<uint8_t>(level + 1), 512, 4) -
                            steadyAttenuation(level, 512, 4);
        EXPECT_NEAR(step, 0.75, 0.03) << "from total level " << int{level};
    }
}

struct KeyScaleCase {
    uint8_t setting;  // register bits 7..6
    uint8_t block;
    uint16_t fnum;
    double expectedDb;
};

void PrintTo(const KeyScaleCase& c, std::ostream* out) {
    *out << "setting " << int{c.setting} << " block " << int{c.block} << " F-number " << c.fnum;
}

class KeyScaleLevel : public ::testing::TestWithParam<KeyScaleCase> {};

// The data sheet's attenuation at 6 dB per octave for block 7, by the top four F-number bits:
// 0, 18, 24, 27.75, 30, 32.25, 33.75, 35.25, 36, 37.5, 38.25, 39, 39.75, 40.5, 41.25, 42 dB,
// 6 dB less per lower block and never below 0; setting 1 is half of it (3 dB per octave),
// setting 2 a quarter (1.5 dB per octave), setting 0 none.
TEST_P(KeyScaleLevel, AttenuatesByOctaveAndFnumber) {
    const KeyScaleCase& c = GetParam();
    const uint8_t levelRegister = static_cast<uint8_t>(c.setting << 6);
    EXPECT_NEAR(steadyAttenuation(levelRegister, c.fnum, c.block), c.expectedDb,
                levelTolerance(c.expectedDb));
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyScaleLevel,
    ::testing::Values(KeyScaleCase{3, 7, 1023, 42.0}, KeyScaleCase{3, 7, 0x100, 30.0},
                      KeyScaleCase{3, 7, 0x0C0, 27.75}, KeyScaleCase{3, 7, 0x040, 18.0},
                      KeyScaleCase{3, 7, 0x03F, 0.0}, KeyScaleCase{3, 5, 1023, 30.0},
                      KeyScaleCase{3, 4, 0x180, 15.75}, KeyScaleCase{3, 1, 1023, 6.0},
                      KeyScaleCase{3, 0, 1023, 0.0}, KeyScaleCase{3, 3, 0x040, 0.0},
                      KeyScaleCase{3, 6, 0x2C0, 33.0}, KeyScaleCase{1, 7, 1023, 21.0},
                      KeyScaleCase{1, 6, 0x300, 16.875}, KeyScaleCase{2, 7, 1023, 10.5},
                      KeyScaleCase{2, 7, 0x0C0, 6.9375}, KeyScaleCase{0, 7, 1023, 0.0}));

// Key-scale level adds to the total level.
TEST(KeyScaleLevelWithTotalLevel, TheTwoAdd) {
    const double both = steadyAttenuation(0xC8, 1023, 6);  // 36 dB + 6 dB
    EXPECT_NEAR(both, 42.0, levelTolerance(42.0));
}

// Near the bottom of the range (total level 63 and key-scale level) and then released at the
// fastest rate, the attenuation sum runs far past where the output has any size left: the
// operators sound at a unit or two while held, and never give anything larger after.
TEST(QuietestLevels, StayQuietThroughAFastRelease) {
    auto synth = std::make_unique<Opl3Synth>();
    enableOpl3(*synth);
    OperatorSetup quiet;
    quiet.level = 0x7F;           // key-scale level 1.5 dB/octave, total level 63
    quiet.sustainRelease = 0x0F;  // sustain level 0, release rate 15
    quiet.waveform = 7;           // the largest logs of any waveform
    setOperator(*synth, 0, 0, quiet);
    setOperator(*synth, 0, 1, quiet);
    setConnection(*synth, 0, 0, true);
    setFrequency(*synth, 0, 1023, 7, true);
    const Stereo held = render(*synth, 2000);
    setFrequency(*synth, 0, 1023, 7, false);
    const Stereo released = render(*synth, 2000);
    bool sounded = false;
    for (const Stereo* part : {&held, &released}) {
        for (size_t i = 0; i < part->left.size(); ++i) {
            ASSERT_LE(std::abs(part->left[i]), 4) << "frame " << i;
            ASSERT_LE(std::abs(part->right[i]), 4) << "frame " << i;
            sounded = sounded || part->left[i] > 0;
        }
    }
    EXPECT_TRUE(sounded);
}

}  // namespace
