/*
 * Checks how seconds become text and which tick rates are refused.
 */
#include "playback/timing/tune_timing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FormatDuration, MinutesSecondsAndHundredths) {
    EXPECT_EQ(formatDuration(0, false), "0:00");
    EXPECT_EQ(formatDuration(59.99, false), "0:59");
    EXPECT_EQ(formatDuration(3600, false), "60:00");
    EXPECT_EQ(formatDuration(14.673, true), "0:14.67");
    // Rounding to hundredths comes before the split into minutes: 59.996 becomes 60.00 and carries
    // over to 1:00.00 instead of showing 0:60.00.
    EXPECT_EQ(formatDuration(59.996, true), "1:00.00");
    EXPECT_EQ(formatDuration(210.5, true), "3:30.50");
}

TEST(CheckTickRate, RefusesRatesThatNeverAdvanceWithTheRateInTheReason) {
    const struct {
        int16_t rate;
        bool playable;
    } cases[] = {{-1, false}, {0, false}, {1, true}, {50, true}, {26214, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const Refusal refusal = checkTickRate(c.rate);
        EXPECT_EQ(refusal.refused(), !c.playable);
        if (!c.playable) {
            // The space after the number makes the whole rate match, so a reason that named -12
            // would fail for -1.
            EXPECT_NE(refusal.reason.find("tick rate is " + std::to_string(c.rate) + " "),
                      std::string::npos)
                << refusal.reason;
        }
    }
}

}  // namespace
