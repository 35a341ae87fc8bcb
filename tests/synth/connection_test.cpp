// Four-operator pairing as heard: it needs OPL3 mode, and the pair plays at its first channel's
// frequency.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/audio_analysis.h"
#include "tests/synth/chip_programming.h"

namespace {

using namespace chip_test;

// Four-operator pairing needs OPL3 mode: without it channels 0 and 3 stay two ordinary voices.
TEST(FourOperatorPairing, NeedsOpl3Mode) {
    auto synth = std::make_unique<Opl3Synth>();
    synth->write(0x104, 0x01);
    setOperator(*synth, 0, 0, silentOperator());
    setOperator(*synth, 0, 1, OperatorSetup{});
    setConnection(*synth, 0, 0, false);
    setFrequency(*synth, 0, 500, 4, true);
    EXPECT_FALSE(allZero(render(*synth, 512).left)) << "channel 0's carrier is heard";
}

// All four operators take channel 0's frequency and key; channel 3's own are ignored.
TEST(FourOperatorPairing, PlaysAtTheFirstChannelsFrequency) {
    auto synth = std::make_unique<Opl3Synth>();
    enableOpl3(*synth);
    synth->write(0x104, 0x01);
    for (unsigned k = 0; k < 3; ++k) {
        setOperator(*synth, k < 2 ? 0 : 3, k % 2, silentOperator());
    }
    setOperator(*synth, 3, 1, OperatorSetup{});
    setConnection(*synth, 0, 0, false);
    setConnection(*synth, 3, 0, false);
    setFrequency(*synth, 3, 900, 6, false);
    setFrequency(*synth, 0, 577, 4, true);
    const double f = audio_analysis::strongestFrequency(asFloat(render(*synth, 1 << 15).left),
                                                        Opl3Synth::sampleRate);
    EXPECT_NEAR(f, 577 * 49716.0 / (1 << 16), 0.2);
}

}  // namespace
