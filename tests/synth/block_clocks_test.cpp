// The clocks through a block work the envelope clock out from a count rather than frame by frame:
// each frame's state, and for a slow rate the frames it steps on, must be what the frame-by-frame
// clock says, from any timer value, on either side of its tick, and across its wrap.
#include <gtest/gtest.h>

#include <random>

#include "synth/opl3_block_clocks.h"

namespace {

using synth::BlockClocks;
using synth::Clocks;

// A clock as the chip leaves it at some frame: the state of the tick before as the timer gives it.
Clocks clockAt(uint64_t timer, uint8_t egState) {
    Clocks k;
    k.egTimer = timer;
    k.egState = egState;
    const uint64_t before = timer - 1;
    k.egAdd = static_cast<uint8_t>(synth::lowestSetBitPosition(before));
    k.egTimerLow = static_cast<uint8_t>(before & 3);
    return k;
}

TEST(BlockClocks, EachFramesStateAndEachSlowRatesStepsAreTheFrameByFrameClocks) {
    const synth::Tables& t = synth::tables();
    const synth::Globals globals;
    std::mt19937_64 random(3);
    std::vector<uint64_t> timers = {1, 2, 3, 4096, 8191, 8192, 8193, (uint64_t{1} << 36) - 700};
    for (int i = 0; i < 40; ++i) {
        timers.push_back(1 + random() % (uint64_t{1} << 35));
    }
    auto clocks = std::make_unique<BlockClocks>();
    for (const uint64_t timer : timers) {
        for (const uint8_t egState : {uint8_t{0}, uint8_t{1}}) {
            const unsigned n = 1024;
            Clocks k = clockAt(timer, egState);
            clocks->run(k, n, globals, t);
            // Worked out from the count, before the rows are made...
            std::vector<unsigned> counted(n);
            for (unsigned f = 0; f < n; ++f) {
                counted[f] = clocks->clockAt(f);
            }
            std::vector<std::vector<unsigned>> steps(48);
            for (unsigned rate = 0; rate < 48; ++rate) {
                const synth::SparseSteps sparse = clocks->sparseSteps(rate, 0);
                for (unsigned f = sparse.nextStep(0, n); f < n; f = sparse.nextStep(f + 1, n)) {
                    steps[rate].push_back(f);
                }
            }
            // ... against the rows, frame by frame.
            const uint8_t* row = clocks->clockRow();
            for (unsigned f = 0; f < n; ++f) {
                ASSERT_EQ(counted[f], row[f]) << "timer " << timer << " frame " << f;
            }
            for (unsigned rate = 4; rate < 48; ++rate) {
                std::vector<unsigned> expected;
                for (unsigned f = 0; f < n; ++f) {
                    if (t.envelopeShift[rate][row[f]] != 0) {
                        expected.push_back(f);
                    }
                }
                ASSERT_EQ(steps[rate], expected) << "timer " << timer << " rate " << rate;
            }
        }
    }
}

}  // namespace
