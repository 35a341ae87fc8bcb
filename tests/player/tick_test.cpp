#include <gtest/gtest.h>

#include "tests/support/player_harness.h"

using namespace test_tune;

namespace {

// Each line of interest sets the volume of channel 0 to the line number, so the channel's
// 0x40 write for its carrier (operator offset 0x00B) shows which line played when.
Entry volumeMark(int value, uint8_t column = 0) {
    return Entry{column, -1, -1, 12, static_cast<uint8_t>(value)};
}

constexpr uint16_t carrierLevel = 0x40 + 0x00B;

struct TimedTune {
    explicit TimedTune(std::vector<std::pair<uint8_t, Block>> patterns,
                       std::vector<uint8_t> orders = {0}, uint8_t speed = 6) {
        Tune tune;
        tune.speed = speed;
        tune.instruments.push_back(simpleInstrument(1));
        tune.orders = std::move(orders);
        tune.patterns = std::move(patterns);
        harness.load(tune);
        // Give channel 0 an instrument so volume commands write a carrier level.
        harness.player().channels[0].instrument = &harness.player().instruments[0];
    }
    // The ticks (1-based) on which channel 0's carrier level was written, and the level.
    std::vector<std::pair<int, int>> marks(int ticks) {
        std::vector<std::pair<int, int>> found;
        for (int t = 1; t <= ticks; ++t) {
            for (const Write& write : harness.tick()) {
                if (write.reg == carrierLevel)
                    found.push_back({t, 63 - (write.value & 63)});
            }
        }
        return found;
    }
    PlayerHarness harness;
};

// The level written for volume v: amplitude 63 - 0x00 scaled by v / 64.
int level(int volume) {
    return 63 * volume / 64;
}

TEST(Tick, DoesNothingBeforeATuneIsLoaded) {
    auto player = std::make_unique<TunePlayer>();
    EXPECT_FALSE(player->tick());
    EXPECT_EQ(player->tickCount, 0u);
}

TEST(Tick, PlaysLinesAtTheTunesSpeed) {
    TimedTune tune(
        {{0, Block{{0, {volumeMark(10)}}, {1, {volumeMark(20)}}, {2, {volumeMark(30)}}}}});
    EXPECT_EQ(tune.marks(20),
              (std::vector<std::pair<int, int>>{{1, level(10)}, {7, level(20)}, {13, level(30)}}));
    EXPECT_EQ(tune.harness.player().tickCount, 20u);
}

TEST(Tick, SpeedZeroWrapsTheCountdownTo256Ticks) {
    TimedTune tune({{0, Block{{0, {volumeMark(10)}}, {1, {volumeMark(20)}}}}}, {0}, 0);
    EXPECT_EQ(tune.marks(300),
              (std::vector<std::pair<int, int>>{{1, level(10)}, {257, level(20)}}));
}

TEST(Tick, ASpeedCommandTakesEffectOnItsOwnLine) {
    TimedTune tune({{0, Block{{0, {volumeMark(10), Entry{1, -1, -1, 15, 3}}},
                              {1, {volumeMark(20)}},
                              {2, {volumeMark(30)}}}}});
    EXPECT_EQ(tune.marks(10),
              (std::vector<std::pair<int, int>>{{1, level(10)}, {4, level(20)}, {7, level(30)}}));
}

TEST(Tick, ClearsChannelEffectsAtEveryLineStepEvenWithoutARecord) {
    TimedTune tune({{0, Block{{5, {volumeMark(10)}}}}});
    TunePlayer& player = tune.harness.player();
    player.channels[3].effects.volumeSlide = 5;
    player.channels[3].effects.pitchSlide = 5;
    tune.harness.tick();
    EXPECT_EQ(player.channels[3].effects.volumeSlide, 0);
    EXPECT_EQ(player.channels[3].effects.pitchSlide, 0);
    EXPECT_EQ(tune.marks(40), (std::vector<std::pair<int, int>>{{30, level(10)}}));
}

TEST(Tick, ALineJumpEndsThePatternAndTheNextOneCatchesUp) {
    // Pattern 0 jumps to line 32 on line 10; pattern 1 has records for lines 0, 8, 16, 24, 40.
    Block jumping{{10, {volumeMark(1), Entry{1, -1, -1, 13, 32}}}};
    Block target{{0, {volumeMark(2)}},
                 {8, {volumeMark(3)}},
                 {16, {volumeMark(4)}},
                 {24, {volumeMark(5)}},
                 {40, {volumeMark(6)}}};
    TimedTune tune({{0, jumping}, {1, target}}, {0, 1}, 1);
    // Speed 1: line 10 of pattern 0 is tick 11; pattern 1 then starts at line 32 on tick 12.
    const auto marks = tune.marks(50);
    EXPECT_EQ(marks, (std::vector<std::pair<int, int>>{{11, level(1)},
                                                       {12, level(2)},
                                                       {13, level(3)},
                                                       {14, level(4)},
                                                       {15, level(5)},
                                                       {20, level(6)}}));
    // 64 - 32 line steps for pattern 1: back at position 0, which repeats, on tick 11 + 32.
    TunePlayer& player = tune.harness.player();
    EXPECT_TRUE(player.repeated);
}

TEST(Tick, ReportsTheRepeatFromTheTickThatWrapsTheOrderList) {
    TimedTune tune({{0, Block{{0, {volumeMark(1)}}}}}, {0, 0}, 1);
    for (int t = 1; t <= 127; ++t) {
        EXPECT_FALSE(tune.harness.player().tick()) << t;
    }
    EXPECT_TRUE(tune.harness.player().tick());
    EXPECT_TRUE(tune.harness.player().tick());
}

TEST(Tick, ALineJumpToZeroStartsTheNextPatternFromItsBeginning) {
    TimedTune tune({{0, Block{{3, {Entry{0, -1, -1, 13, 0}}}}}, {1, Block{{0, {volumeMark(7)}}}}},
                   {0, 1}, 1);
    EXPECT_EQ(tune.marks(6), (std::vector<std::pair<int, int>>{{5, level(7)}}));
}

TEST(Tick, EntriesForColumns9To15AreReadPastAndIgnored) {
    TimedTune tune({{0, Block{{0, {Entry{12, note(1, 4), 1, 12, 5}, volumeMark(40)}}}}});
    const std::vector<Write> writes = tune.harness.tick();
    EXPECT_EQ(writes, (std::vector<Write>{{carrierLevel, static_cast<uint8_t>(63 - level(40))}}));
}

TEST(Tick, ARecordForLine64OrMoreIsNeverPlayed) {
    // The check refuses such blocks, but load takes them as they come.
    std::vector<uint8_t> image = encodeTune([] {
        Tune tune;
        tune.speed = 1;
        tune.orders = {0, 0};
        tune.patterns = {{0, Block{{0, {volumeMark(9)}}, {70, {volumeMark(9)}}}}};
        return tune;
    }());
    PlayerHarness harness;
    harness.loadImage(image);
    harness.player().channels[0].instrument = &harness.player().instruments[0];
    int marks = 0;
    for (int t = 0; t < 128; ++t) {
        for (const Write& write : harness.tick())
            marks += write.reg == carrierLevel;
    }
    EXPECT_EQ(marks, 2);  // line 0 of each of the two order positions
}

}  // namespace
