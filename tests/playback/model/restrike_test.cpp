// A note struck again on a channel that is still sounding must attack again. The player keys the
// channel off and on a few writes apart within one tick; the chip starts a note only when it has
// seen the key released for a frame, so this holds only if the writes reach it one at a time.
// Each case renders the channel alone and looks for a level rise at every strike; the same
// writes put before one frame per tick, the old timing, must miss them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "playback/model/channel_halves.h"
#include "playback/model/play_model.h"
#include "playback/timing/write_pacing.h"
#include "tests/support/paced_replay.h"
#include "tests/support/test_tunes.h"
#include "tune/builtin_tune.h"
#include "voice/opl3_layout.h"

namespace {

using test_tune::Entry;

constexpr uint8_t speed = 6;
constexpr uint32_t tickRate = 52;  // rate field 131
constexpr uint8_t strikeLines[] = {0, 8, 16, 24, 32};

// Sine carriers whose modulators are silent, so the level is plain to read.
test_tune::Operator carrier(uint8_t flags, uint8_t attackDecay, uint8_t sustainRelease) {
    return {flags, 0x00, attackDecay, sustainRelease, 0};
}
const test_tune::Operator silent = {0x01, 0x3F, 0xF0, 0x0F, 0};

// Decays towards silence, as a plucked or struck sound does.
test_tune::Instrument percussive() {
    test_tune::Instrument instrument;
    instrument.operators[0] = carrier(0x01, 0xF5, 0xF5);
    instrument.operators[1] = silent;
    return instrument;
}

// Holds at its sustain level, 18 dB down, until released.
test_tune::Instrument sustained() {
    test_tune::Instrument instrument;
    instrument.operators[0] = carrier(0x21, 0xF6, 0x65);
    instrument.operators[1] = silent;
    return instrument;
}

// Four operators, all sounding (algorithm 6), each decaying.
test_tune::Instrument fourOperator() {
    test_tune::Instrument instrument;
    instrument.algorithm = 6;
    for (test_tune::Operator& op : instrument.operators) {
        op = carrier(0x01, 0xF5, 0xF5);
        op.level = 0x08;
    }
    return instrument;
}

enum class Strike { SameNoteTakeInstrument, SameNoteWithNumber, OtherNote };

struct Case {
    const char* name;
    test_tune::Instrument (*instrument)();
    Strike strike;
    uint8_t channel;
};

test_tune::Tune tuneFor(const Case& c) {
    test_tune::Tune tune;
    tune.speed = speed;
    tune.instruments = {c.instrument()};
    tune.orders = {0};
    test_tune::Block block;
    int noteByte = test_tune::note(10, 4);
    for (const uint8_t line : strikeLines) {
        Entry entry;
        entry.column = c.channel;
        if (line == 0 || c.strike == Strike::SameNoteWithNumber) {
            entry.note = noteByte;
            entry.instrument = 1;
        } else {
            if (c.strike == Strike::OtherNote) {
                noteByte = noteByte == test_tune::note(10, 4) ? test_tune::note(3, 4)
                                                              : test_tune::note(10, 4);
            }
            entry.note = test_tune::reuse(noteByte);
        }
        block.push_back({line, {entry}});
    }
    tune.patterns = {{0, block}};
    return tune;
}

int peakOf(const std::vector<int16_t>& stereo, uint64_t from, uint64_t to) {
    int peak = 0;
    for (uint64_t f = from; f < to && 2 * f + 1 < stereo.size(); ++f) {
        peak = std::max({peak, std::abs(int{stereo[2 * f]}), std::abs(int{stereo[2 * f + 1]})});
    }
    return peak;
}

// The strikes after the first at which the channel gets clearly louder (by 3.5 dB or more) just
// after the strike's tick than just before it.
unsigned risesAtStrikes(const std::vector<int16_t>& stereo) {
    unsigned rises = 0;
    for (size_t i = 1; i < std::size(strikeLines); ++i) {
        const uint64_t tick = uint64_t{strikeLines[i]} * speed + 1;
        const uint64_t at = pacing::tickStartFrame(tick, tickRate);
        const int before = peakOf(stereo, at - 400, at - 20);
        const int after = peakOf(stereo, at + 150, at + 500);
        rises += after * 2 > before * 3 ? 1 : 0;
    }
    return rises;
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class Restrike : public ::testing::TestWithParam<Case> {};

TEST_P(Restrike, EveryStrikeAttacksAgainOnlyWhenWritesArePaced) {
    const Case& c = GetParam();
    const std::vector<uint8_t> image = test_tune::encodeTune(tuneFor(c));
    const uint64_t frames =
        pacing::tickStartFrame(uint64_t{strikeLines[std::size(strikeLines) - 1]} * speed + 1,
                               tickRate) +
        2000;

    auto model = std::make_unique<PlayModel>(image.data());
    model->setAudibleChannels(static_cast<uint16_t>(1u << c.channel));
    std::vector<float> rendered(2 * frames);
    ASSERT_EQ(model->render(rendered.data(), frames), frames);
    std::vector<int16_t> stem(rendered.size());
    for (size_t i = 0; i < rendered.size(); ++i) {
        stem[i] = static_cast<int16_t>(rendered[i] * 32768.0f);
    }
    ASSERT_GT(peakOf(stem, 0, frames), 2000) << "the channel is not heard";
    EXPECT_EQ(risesAtStrikes(stem), std::size(strikeLines) - 1);

    const std::vector<test_tunes::Write> writes = test_tunes::traceWrites(
        image, static_cast<uint32_t>(uint64_t{strikeLines[4]} * speed + 40));
    const uint32_t mask = chipChannelMask(static_cast<uint16_t>(1u << c.channel));
    const std::vector<int16_t> paced =
        paced_replay::render(writes, paced_replay::pacedFrames(writes, tickRate), frames, mask);
    EXPECT_EQ(paced, stem) << "the play model differs from the rule read plainly";
    const std::vector<int16_t> sameFrame =
        paced_replay::render(writes, paced_replay::sameFrameTicks(writes, tickRate), frames, mask);
    EXPECT_EQ(risesAtStrikes(sameFrame), 0u) << "the test would not catch the lost strikes";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Restrike,
    ::testing::Values(
        Case{"percussive_same_note_with_plus_plus", percussive, Strike::SameNoteTakeInstrument, 0},
        Case{"percussive_same_note_with_its_number", percussive, Strike::SameNoteWithNumber, 0},
        Case{"percussive_other_note", percussive, Strike::OtherNote, 4},
        Case{"sustained_same_note", sustained, Strike::SameNoteTakeInstrument, 8},
        Case{"sustained_other_note", sustained, Strike::OtherNote, 2},
        Case{"four_operators_same_note", fourOperator, Strike::SameNoteTakeInstrument, 1},
        Case{"four_operators_with_its_number", fourOperator, Strike::SameNoteWithNumber, 6}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// The built-in tune's kick (channel 7) heard alone: every tick that keys it on, fresh or struck
// again while it sounds, must show an attack in its stem.
TEST(RestrikeBuiltIn, TheKickAttacksOnEveryLineThatStrikesIt) {
    const std::vector<uint8_t> image(builtinTuneImage, builtinTuneImage + builtinTuneSize);
    constexpr uint8_t kick = 6;
    const uint32_t repeat = test_tunes::ticksUntilRepeat(image);
    std::vector<uint32_t> strikes;
    for (const test_tunes::KeyOn& on : test_tunes::keyOns(image, repeat)) {
        if (on.channel == secondHalfOffset[kick] &&
            (strikes.empty() || strikes.back() != on.tick)) {
            strikes.push_back(on.tick);
        }
    }
    ASSERT_GT(strikes.size(), 200u) << "the kick plays all through the tune";

    auto model = std::make_unique<PlayModel>(image.data());
    model->setAudibleChannels(1u << kick);
    std::vector<int16_t> stem;
    std::vector<float> block(2 * 4096);
    while (model->phase() != PlayModel::Phase::Finished) {
        const size_t frames = model->render(block.data(), 4096);
        for (size_t i = 0; i < 2 * frames; ++i) {
            stem.push_back(static_cast<int16_t>(block[i] * 32768.0f));
        }
    }
    std::vector<uint32_t> unheard;
    for (const uint32_t tick : strikes) {
        const uint64_t at = pacing::tickStartFrame(tick, tickRate);
        const int before = peakOf(stem, at - 400, at - 20);
        const int after = peakOf(stem, at + 150, at + 500);
        if (after * 2 <= before * 3) {
            unheard.push_back(tick);
        }
    }
    EXPECT_EQ(unheard, std::vector<uint32_t>{}) << "of " << strikes.size() << " strikes";
}

}  // namespace
