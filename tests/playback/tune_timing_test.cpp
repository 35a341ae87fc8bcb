/*
 * Checks duration text: without hundredths the seconds are cut down, with them they are rounded,
 * and minutes run on past 59.
 */
#include "playback/tune_timing.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatDuration, MinutesSecondsAndHundredths) {
    EXPECT_EQ(formatDuration(0, false), "0:00");
    EXPECT_EQ(formatDuration(59.99, false), "0:59");
    EXPECT_EQ(formatDuration(3600, false), "60:00");
    EXPECT_EQ(formatDuration(14.673, true), "0:14.67");
    EXPECT_EQ(formatDuration(59.996, true), "1:00.00");
    EXPECT_EQ(formatDuration(210.5, true), "3:30.50");
}

}  // namespace
