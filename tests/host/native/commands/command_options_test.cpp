// The one count reader behind --loops, --start, --jobs and --ticks.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/native/commands/command_options.h"

namespace {

// Signs, spaces, fractions and hex prefixes are refused, but leading zeros are not: "007" is 7,
// and a 21-digit text worth 12 still fits.
TEST(ParseCount, TakesDecimalDigitsWithinTheRangeAndNothingElse) {
    const struct {
        const char* text;
        // Both bounds are themselves allowed: with 0 to 254, "254" is taken and "255" refused.
        uint32_t lowest, highest;
        bool taken;
        uint32_t count;
    } cases[] = {
        {"0", 0, 254, true, 0},
        {"254", 0, 254, true, 254},
        {"007", 0, 254, true, 7},
        {"255", 0, 254, false, 0},
        {"0", 1, 1000, false, 0},
        {"1000", 1, 1000, true, 1000},
        {"4294967295", 0, UINT32_MAX, true, UINT32_MAX},
        {"4294967296", 0, UINT32_MAX, false, 0},
        {"99999999999999999999999", 0, UINT32_MAX, false, 0},
        {"000000000000000000012", 0, UINT32_MAX, true, 12},
        {"", 0, 254, false, 0},
        {"-1", 0, 254, false, 0},
        {"+3", 0, 254, false, 0},
        {" 3", 0, 254, false, 0},
        {"3 ", 0, 254, false, 0},
        {"12x", 0, 254, false, 0},
        {"1.5", 0, 254, false, 0},
        {"0x10", 0, 254, false, 0},
        {"two", 1, 1000, false, 0},
    };
    for (const auto& c : cases) {
        // A marker that no row expects as its count. Finding it unchanged after a refusal shows
        // that parseCount writes its result only on success.
        uint32_t count = 12345;
        EXPECT_EQ(parseCount(c.text, c.lowest, c.highest, count), c.taken) << "'" << c.text << "'";
        EXPECT_EQ(count, c.taken ? c.count : 12345u) << "'" << c.text << "'";
    }
}

}  // namespace
