// Plays of more than one pass, and silent seeks, against a player driven by hand.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "playback/model/play_model.h"
#include "playback/timing/write_pacing.h"
#include "player/tune_player.h"
#include "tests/playback/view/view_fixture.h"
#include "tune/builtin_tune.h"

namespace {

void noWrite(void*, uint16_t, uint8_t) {}

// The ticks at which a player reports its first `count` repeats when its memory of the played
// positions is wiped after each report (keeping the one it has just come back to).
std::vector<uint64_t> rearmedRepeatTicks(const uint8_t* image, size_t count) {
    auto player = std::make_unique<TunePlayer>();
    player->load(image, noWrite, nullptr);
    std::vector<uint64_t> ticks;
    for (uint64_t tick = 1; ticks.size() < count && tick < 1000000; ++tick) {
        if (player->tick()) {
            ticks.push_back(tick);
            player->repeated = false;
            for (uint32_t& word : player->ordersSeen) {
                word = 0;
            }
            player->ordersSeen[player->orderIndex >> 5] = 1u << (player->orderIndex & 31);
        }
    }
    return ticks;
}

uint64_t ticksToEnd(const uint8_t* image, uint32_t repeats) {
    PlayModel model(image);
    model.setRepeatsToEnd(repeats);
    std::vector<float> block(2 * 4096);
    while (model.phase() == PlayModel::Phase::Playing) {
        model.render(block.data(), 4096);
    }
    EXPECT_EQ(model.ending(), PlayModel::Ending::Repeated);
    EXPECT_EQ(model.repeatsHeard(), repeats);
    return model.ticks();
}

TEST(PlayModelLoops, EachFurtherRepeatEndsWhereARearmedPlayerReportsIt) {
    // The fixture's second pass runs at the speed its first pass ended with, so the passes
    // differ in length; the built-in tune loops to its start.
    for (const std::vector<uint8_t>& image :
         {view_fixture::image(),
          std::vector<uint8_t>(builtinTuneImage, builtinTuneImage + builtinTuneSize)}) {
        const std::vector<uint64_t> expected = rearmedRepeatTicks(image.data(), 3);
        ASSERT_EQ(expected.size(), 3u);
        for (uint32_t n = 1; n <= 3; ++n) {
            EXPECT_EQ(ticksToEnd(image.data(), n), expected[n - 1]) << "repeat " << n;
        }
    }
}

// The first pass ends at the tick that steps the last line, so it is short of a full cycle by
// that line; every further loop adds one whole cycle, from a line step of the loop's first
// position to the next.
TEST(PlayModelLoops, EachFurtherLoopOfTheBuiltInTuneAddsOneWholeCycle) {
    std::vector<uint64_t> ends;
    for (uint32_t n = 1; n <= 3; ++n) {
        PlayModel model(builtinTuneImage);
        model.setRepeatsToEnd(n);
        std::vector<float> block(2 * 4096);
        while (model.phase() == PlayModel::Phase::Playing) {
            model.render(block.data(), 4096);
        }
        EXPECT_EQ(model.endFrame(), pacing::tickStartFrame(model.ticks(), 52));
        EXPECT_EQ(model.lastRepeatFrame(), model.endFrame());
        ends.push_back(model.ticks());
    }
    EXPECT_EQ(ends[2] - ends[1], ends[1] - ends[0]);
    // The cycle is the first pass from its first tick, plus the last line at the speed the tune
    // ends with (8).
    EXPECT_EQ(ends[1] - ends[0], ends[0] - 1 + 8);
}

TEST(PlayModelLoops, NoRepeatEndsThePlayWhenLoopingIsKeptOn) {
    const std::vector<uint8_t> image = view_fixture::image();
    PlayModel model(image.data());
    model.setRepeatsToEnd(0);
    std::vector<float> block(2 * 4096);
    while (model.repeatsHeard() < 4) {
        model.render(block.data(), 4096);
        ASSERT_EQ(model.phase(), PlayModel::Phase::Playing);
    }
}

// A seek plays player and synth silently, so that what follows is sample for sample what a
// straight play makes from that point.
TEST(PlayModelSeek, SoundsFromTheTargetExactlyAsAStraightPlay) {
    const std::vector<uint8_t> image = view_fixture::image();
    PlayModel sought(image.data());
    ASSERT_TRUE(sought.skipTo(2));
    EXPECT_EQ(sought.player().orderPosition(), 2);

    PlayModel straight(image.data());
    std::vector<float> block(2 * 4096);
    while (straight.frame() < sought.frame()) {
        const uint64_t left = sought.frame() - straight.frame();
        straight.render(block.data(), static_cast<size_t>(std::min<uint64_t>(left, 4096)));
    }
    ASSERT_EQ(straight.ticks(), sought.ticks());
    std::vector<float> a(2 * 30000);
    std::vector<float> b(2 * 30000);
    straight.render(a.data(), 30000);
    sought.render(b.data(), 30000);
    EXPECT_EQ(a, b);
    float loudest = 0;
    for (const float sample : b) {
        loudest = std::max(loudest, std::abs(sample));
    }
    EXPECT_GT(loudest, 0.01f);  // the comparison is of sound, not of silence
}

TEST(PlayModelSeek, StopsAtTheFirstLineStepAtOrAfterTheTarget) {
    const std::vector<uint8_t> image = view_fixture::image();
    struct Case {
        uint8_t order;
        uint8_t line;
        bool reached;
        uint8_t orderAt;
        uint8_t lineAt;
    };
    // Position 0 ends at line 0F, so line 20 of it comes out as the start of position 1;
    // position 3 is a jump marker that the player never stands on, and no line of position 2
    // comes after 3F.
    for (const Case c : {Case{1, 0, true, 1, 0}, Case{1, 0x21, true, 1, 0x21},
                         Case{0, 0x20, true, 1, 0}, Case{3, 0, false, 0, 0}}) {
        PlayModel model(image.data());
        EXPECT_EQ(model.skipTo(c.order, c.line), c.reached) << int(c.order) << " " << int(c.line);
        if (c.reached) {
            EXPECT_EQ(model.player().orderPosition(), c.orderAt);
            EXPECT_EQ(model.player().line(), c.lineAt);
            EXPECT_TRUE(model.player().linePlaysOnNextTick());
        }
    }
}

}  // namespace
