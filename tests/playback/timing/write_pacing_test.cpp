#include "playback/timing/write_pacing.h"

#include <gtest/gtest.h>

namespace {

TEST(WritePacing, SamplesTakeEffectFromTheFirstFrameNotBeforeThem) {
    // 49716 / 44100 = 1.1273 frames per sample.
    struct Case {
        uint64_t sample, frame;
    };
    for (const Case c : {Case{0, 0},
                         {1, 2},
                         {2, 3},
                         {7, 8},
                         {8, 10},
                         {848, 956},
                         {44100, 49716},
                         {44101, 49718}}) {
        EXPECT_EQ(pacing::frameOfSample(c.sample), c.frame) << c.sample;
    }
}

TEST(WritePacing, NoTwoSamplesShareAFrameAndEveryFrameHasItsFirstSample) {
    for (uint64_t s = 1; s < 3 * 44100; ++s) {
        ASSERT_GT(pacing::frameOfSample(s), pacing::frameOfSample(s - 1)) << s;
    }
    for (uint64_t f = 0; f < 3 * 49716; ++f) {
        const uint64_t s = pacing::firstSampleAtFrame(f);
        ASSERT_GE(pacing::frameOfSample(s), f) << f;
        ASSERT_TRUE(s == 0 || pacing::frameOfSample(s - 1) < f) << f;
    }
}

TEST(WritePacing, TicksAreDueAtTheNearestSampleWithHalvesUp) {
    // 44100 / 52 = 848.08; 44100 / 18 = 2450 exactly; 44100 / 8 = 5512.5.
    EXPECT_EQ(pacing::tickDueSample(0, 52), 0u);
    EXPECT_EQ(pacing::tickDueSample(1, 52), 848u);
    EXPECT_EQ(pacing::tickDueSample(6, 52), 5088u);  // 5088.46
    EXPECT_EQ(pacing::tickDueSample(7, 52), 5937u);  // 5936.54
    EXPECT_EQ(pacing::tickDueSample(5, 18), 12250u);
    EXPECT_EQ(pacing::tickDueSample(1, 8), 5513u);                    // the half rounds up
    EXPECT_EQ(pacing::tickDueSample(52 * 3600, 52), 3600u * 44100u);  // no drift in an hour
    EXPECT_EQ(pacing::tickStartFrame(1, 52), 956u);
}

TEST(WritePacing, ATunesWritesTakeOneSampleEachAndRunOnIntoTheNextTick) {
    pacing::TuneClock clock;
    // Load's writes, all due at 0.
    EXPECT_EQ(clock.place(0), 0u);
    EXPECT_EQ(clock.place(0), 1u);
    EXPECT_EQ(clock.place(0), 2u);
    // A tick due later starts at its due sample.
    EXPECT_EQ(clock.place(10), 10u);
    EXPECT_EQ(clock.place(10), 11u);
    // The next tick is due while the writes before it are still going out: they carry on.
    EXPECT_EQ(clock.place(11), 12u);
    EXPECT_EQ(clock.place(12), 13u);
    EXPECT_EQ(clock.nextFreeSample(), 14u);
}

TEST(WritePacing, ALogsWriteKeepsItsFrameUnlessItWouldShareOne) {
    pacing::LogClock clock;
    EXPECT_EQ(clock.place(0), 0u);
    EXPECT_EQ(clock.place(0), 1u);
    EXPECT_EQ(clock.place(0), 2u);
    EXPECT_EQ(clock.place(100), 100u);
    EXPECT_EQ(clock.place(99), 101u);  // a time before the previous write's comes after it
    EXPECT_EQ(clock.place(500), 500u);
}

}  // namespace
