#include <gtest/gtest.h>

#include "tests/support/player_harness.h"

using namespace test_tune;

namespace {

// A player with the given order list and one-record patterns 0..9, so that the pattern
// selectPattern returns tells which entry it took.
struct OrderFixture {
    explicit OrderFixture(std::vector<uint8_t> orders) {
        Tune tune;
        tune.orders = std::move(orders);
        for (uint8_t k = 0; k < 10; ++k) {
            tune.patterns.push_back({k, Block{{0, {{0}}}}});
        }
        harness.load(tune);
    }
    int patternOf(const uint8_t* position) {
        for (int k = 0; k < 100; ++k) {
            if (position != nullptr && harness.player().patterns[k] == position)
                return k;
        }
        return -1;
    }
    int select(uint8_t orderIndex) {
        harness.player().orderIndex = orderIndex;
        return patternOf(harness.player().selectPattern());
    }
    bool seen(int position) {
        return (harness.player().ordersSeen[position / 32] >> (position % 32) & 1) != 0;
    }
    PlayerHarness harness;
};

TEST(SelectPattern, WrapsAtTheEndOfTheOrderList) {
    OrderFixture fixture({4, 5, 6});
    EXPECT_EQ(fixture.select(3), 4);
    EXPECT_EQ(fixture.harness.player().orderIndex, 0);
    EXPECT_EQ(fixture.select(2), 6);
    EXPECT_EQ(fixture.harness.player().orderIndex, 2);
    EXPECT_EQ(fixture.select(200), 4);
}

TEST(SelectPattern, FollowsAJumpMarkerOnceAndRecordsItsTarget) {
    // Entry 5 is itself a jump marker: it is taken as pattern 0x83 & 0x7F = 3.
    OrderFixture fixture({1, 1, 1, 1, 0x85, 0x83, 7});
    EXPECT_EQ(fixture.select(4), 3);
    EXPECT_EQ(fixture.harness.player().orderIndex, 5);
    EXPECT_TRUE(fixture.seen(5));
    EXPECT_FALSE(fixture.seen(4));
}

TEST(SelectPattern, ReportsTheSecondEntryOfAPositionUntilReset) {
    std::vector<uint8_t> orders(10, 1);
    OrderFixture fixture(orders);
    TunePlayer& player = fixture.harness.player();
    fixture.select(7);
    EXPECT_FALSE(player.repeated);
    fixture.select(7);
    EXPECT_TRUE(player.repeated);
    fixture.select(7);
    EXPECT_TRUE(player.repeated);
    player.reset();
    EXPECT_FALSE(player.repeated);
}

TEST(SelectPattern, NeverRecordsPositionsFrom128) {
    std::vector<uint8_t> orders(200, 2);
    OrderFixture fixture(orders);
    TunePlayer& player = fixture.harness.player();
    fixture.select(150);
    fixture.select(150);
    EXPECT_FALSE(player.repeated);
    EXPECT_EQ(player.ordersSeen[0], 1u);  // only position 0, from reset
}

// Order lists that would read outside the list or the pattern table.
TEST(SelectPattern, AnEmptyOrderListPlaysOneSilentPositionAndThenRepeats) {
    OrderFixture fixture({});
    TunePlayer& player = fixture.harness.player();
    EXPECT_EQ(player.patternPosition, nullptr);
    EXPECT_TRUE(fixture.seen(0));
    EXPECT_EQ(fixture.select(0), -1);
    EXPECT_TRUE(player.repeated);
}

TEST(SelectPattern, AJumpPastTheEndGoesBackToTheStart) {
    OrderFixture fixture({2, 3, 0x85});
    EXPECT_EQ(fixture.select(2), 2);
    EXPECT_EQ(fixture.harness.player().orderIndex, 0);
    EXPECT_TRUE(fixture.harness.player().repeated);  // position 0 was recorded by reset
}

TEST(SelectPattern, PatternNumbersWithoutATableEntryPlayAsMissingPatterns) {
    OrderFixture fixture({100, 127, 0xFF, 99});
    EXPECT_EQ(fixture.select(0), -1);
    EXPECT_EQ(fixture.select(1), -1);
    EXPECT_EQ(fixture.select(2), -1);  // jump to 127 is past the end: position 0, pattern 100
    EXPECT_EQ(fixture.select(3), -1);  // 99 has no block in this tune
}

}  // namespace
