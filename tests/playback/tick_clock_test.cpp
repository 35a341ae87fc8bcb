#include "playback/tick_clock.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t synthRate = 49716;

TEST(TickClock, FirstTicksAtTheTuneRateFallOnTheNearestFrame) {
    // 49716 / 52 = 956.077 frames per tick.
    EXPECT_EQ(tickFrame(0, synthRate, 52), 0u);
    EXPECT_EQ(tickFrame(1, synthRate, 52), 956u);
    EXPECT_EQ(tickFrame(7, synthRate, 52), 6693u);    // 6692.54
    EXPECT_EQ(tickFrame(13, synthRate, 52), 12429u);  // 12429.0
    // 49716 / 18 = 2762 exactly: slow timing has no rounding at all.
    EXPECT_EQ(tickFrame(5, synthRate, 18), 5u * 2762u);
}

TEST(TickClock, HalvesRoundUp) {
    EXPECT_EQ(tickFrame(1, 3, 2), 2u);  // 1.5
    EXPECT_EQ(tickFrame(3, 3, 2), 5u);  // 4.5
    EXPECT_EQ(tickFrame(1, 5, 4), 1u);  // 1.25
    EXPECT_EQ(tickFrame(3, 5, 4), 4u);  // 3.75
}

// Whatever the rate, every whole second of ticks lands exactly on a whole second of frames, and
// the gaps between ticks are the period rounded down or up, never more: there is no drift.
TEST(TickClock, AnHourOfTicksDoesNotDrift) {
    for (const uint32_t tickRate : {18u, 50u, 52u, 70u, 6553u}) {
        SCOPED_TRACE(tickRate);
        const uint64_t ticks = 3600ull * tickRate;
        EXPECT_EQ(tickFrame(ticks, synthRate, tickRate), 3600ull * synthRate);
        const uint64_t shortest = synthRate / tickRate;
        const uint64_t longest = (synthRate + tickRate - 1) / tickRate;
        for (uint64_t k = 1; k <= ticks; k += 997) {
            const uint64_t gap =
                tickFrame(k, synthRate, tickRate) - tickFrame(k - 1, synthRate, tickRate);
            ASSERT_GE(gap, shortest) << "tick " << k;
            ASSERT_LE(gap, longest) << "tick " << k;
        }
    }
}

TEST(TickClock, RatesAboveTheFrameRateShareFrames) {
    // 26214 ticks per second, the highest a rate field gives, is about 1.9 frames per tick.
    EXPECT_EQ(tickFrame(26214, synthRate, 26214), synthRate);
    EXPECT_EQ(tickFrame(1, 3, 7), 0u);  // 0.43
    EXPECT_EQ(tickFrame(2, 3, 7), 1u);  // 0.86
}

TEST(TickClock, FloorClockNeverRunsAheadAndSumsExactly) {
    // 44100 / 52 = 848.08: waits of 848 with an 849 every 13 ticks.
    EXPECT_EQ(tickSampleFloor(1, 44100, 52), 848u);
    EXPECT_EQ(tickSampleFloor(12, 44100, 52), 10176u);
    EXPECT_EQ(tickSampleFloor(13, 44100, 52), 11025u);
    EXPECT_EQ(tickSampleFloor(52 * 60, 44100, 52), 60u * 44100u);
}

}  // namespace
