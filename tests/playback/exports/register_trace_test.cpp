#include "playback/exports/register_trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "player/tune_player.h"
#include "tests/support/test_tunes.h"
#include "tune/builtin_tune.h"

namespace {

std::vector<std::string> pieces;

void collect(void*, const char* text, size_t length) {
    pieces.emplace_back(text, length);
}

// A host that hands each piece on as it comes (a browser's text view, a pipe) must never see a
// line cut in two, however long the trace runs.
TEST(RegisterTrace, HandsOnWholeLinesThatMatchThePlayersWrites) {
    const std::vector<uint8_t> image(builtinTuneImage, builtinTuneImage + builtinTuneSize);
    const uint32_t ticks = 12000;
    pieces.clear();
    traceTune(image.data(), ticks, collect, nullptr);
    ASSERT_GT(pieces.size(), 1u) << "a long trace comes in several pieces";

    std::string text;
    for (const std::string& piece : pieces) {
        ASSERT_FALSE(piece.empty());
        ASSERT_EQ(piece.back(), '\n');
        text += piece;
    }

    // What each tick returned, from a player of its own.
    std::vector<bool> returned(ticks + 1);
    auto player = std::make_unique<TunePlayer>();
    player->load(
        image.data(), [](void*, uint16_t, uint8_t) {}, nullptr);
    for (uint32_t tick = 1; tick <= ticks; ++tick) {
        returned[tick] = player->tick();
    }
    ASSERT_TRUE(returned[ticks]) << "the trace should reach the repeat";

    std::string expected;
    size_t next = 0;
    const std::vector<test_tunes::Write> writes = test_tunes::traceWrites(image, ticks);
    char line[32];
    for (uint32_t tick = 0; tick <= ticks; ++tick) {
        for (; next < writes.size() && writes[next].tick == tick; ++next) {
            std::snprintf(line, sizeof line, "%u %03x %02x\n", tick, writes[next].reg,
                          writes[next].value);
            expected += line;
        }
        if (tick != 0) {
            std::snprintf(line, sizeof line, "%u end %d\n", tick, returned[tick] ? 1 : 0);
            expected += line;
        }
    }
    // Line by line: a failure names the first line that differs instead of two whole traces.
    std::istringstream got(text);
    std::istringstream want(expected);
    std::string gotLine;
    std::string wantLine;
    size_t number = 0;
    while (std::getline(want, wantLine)) {
        ++number;
        ASSERT_TRUE(std::getline(got, gotLine)) << "the trace ends before line " << number;
        ASSERT_EQ(gotLine, wantLine) << "line " << number;
    }
    EXPECT_FALSE(std::getline(got, gotLine)) << "more lines than the player made: " << gotLine;
}

}  // namespace
