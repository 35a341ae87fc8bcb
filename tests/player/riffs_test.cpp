#include <gtest/gtest.h>

#include "tests/support/player_harness.h"
#include "voice/opl3_layout.h"

using namespace test_tune;

namespace {

// Riff entries mark their line by setting the channel volume to 10 + line, so the tick on
// which a riff line played shows in the channel's volume.
Entry mark(int line) {
    return Entry{0, -1, -1, 12, static_cast<uint8_t>(10 + line)};
}

class RiffPlayback : public ::testing::Test {
  protected:
    // Starts channel riff 1 of channel 1 with the given block on channel 0 at riff speed 3
    // (the song speed at the start), and returns the ticks after the start on which the volume
    // changed, with the riff line each change marks.
    std::vector<std::pair<int, int>> playChannelRiff(const Block& block, int ticks) {
        Tune tune;
        tune.speed = 3;
        tune.orders = {0};
        // Start the riff on line 0 and play nothing else for 64 lines.
        tune.patterns = {{0, Block{{0, {Entry{0, -1, -1, 27, 11}}}}}};
        tune.riffs = {{1, 1, block}};
        harness.load(tune);
        std::vector<std::pair<int, int>> marks;
        for (int t = 0; t < ticks; ++t) {
            TunePlayer& player = harness.player();
            player.channels[0].volume = 0;
            player.tick();
            if (player.channels[0].volume != 0) {
                marks.push_back({t, player.channels[0].volume - 10});
            }
        }
        return marks;
    }
    PlayerHarness harness;
};

TEST_F(RiffPlayback, PlaysLinesAtItsSpeedAndOnlyRecordsForTheirLines) {
    const auto marks = playChannelRiff(Block{{2, {mark(2)}}, {4, {mark(4)}}}, 20);
    EXPECT_EQ(marks, (std::vector<std::pair<int, int>>{{6, 2}, {12, 4}}));
}

TEST_F(RiffPlayback, AJumpOnTheFirstEntryOfARecordLoopsTheRiff) {
    Block looping{{0, {mark(0)}}, {1, {mark(1)}}, {2, {Entry{0, -1, -1, 13, 0}}}};
    const auto marks = playChannelRiff(looping, 19);
    EXPECT_EQ(marks, (std::vector<std::pair<int, int>>{
                         {0, 0}, {3, 1}, {6, 0}, {9, 1}, {12, 0}, {15, 1}, {18, 0}}));
}

TEST_F(RiffPlayback, AJumpTo64OrMoreIsNoJump) {
    Block block{{0, {mark(0)}}, {1, {mark(1)}}, {2, {Entry{0, -1, -1, 13, 64}}}, {3, {mark(3)}}};
    const auto marks = playChannelRiff(block, 12);
    EXPECT_EQ(marks, (std::vector<std::pair<int, int>>{{0, 0}, {3, 1}, {9, 3}}));
}

TEST_F(RiffPlayback, AJumpToALineWithoutRecordWaitsForTheNextRecord) {
    // Jump to line 5; the next record after it is line 7.
    Block block{{0, {mark(0)}}, {1, {Entry{0, -1, -1, 13, 5}}}, {7, {mark(7)}}};
    const auto marks = playChannelRiff(block, 30);
    EXPECT_EQ(marks, (std::vector<std::pair<int, int>>{{0, 0}, {9, 7}}));
}

TEST_F(RiffPlayback, StopsAfterLine63AndThenClearsItsEffectsEveryTick) {
    Block block{{63, {Entry{0, -1, -1, 1, 5}}}};
    playChannelRiff(block, 63 * 3 + 1);
    RiffState& riff = harness.player().channels[0].channelRiff;
    EXPECT_EQ(riff.countdown, 0);
    EXPECT_EQ(riff.line, 64);
    riff.effects.pitchSlide = 4;
    harness.player().tick();
    EXPECT_EQ(riff.effects.pitchSlide, 0);
}

// Instrument riffs: several entries per line, operator columns, command 18, and jumps only from
// a line's first entry.
class InstrumentRiff : public ::testing::Test {
  protected:
    void load(const Block& riff, uint8_t riffSpeed = 1) {
        Tune tune;
        tune.speed = 1;
        Instrument instrument = simpleInstrument(1, 4);
        instrument.riffSpeed = riffSpeed;
        instrument.hasRiff = true;
        instrument.riff = riff;
        tune.instruments = {instrument};
        tune.orders = {0};
        // Start the riff from note 10 in octave 4: up one octave, down two semitones.
        tune.patterns = {{0, Block{{0, {Entry{1, note(10, 4), 1}}}}}};
        harness.load(tune);
    }
    PlayerHarness harness;
};

TEST_F(InstrumentRiff, TransposesNotesUnlessTheEntryCarriesCommand18) {
    load(Block{{0, {Entry{0, note(5, 2), -1, 18, 0}}}, {1, {Entry{0, note(5, 2)}}}});
    TunePlayer& player = harness.player();
    player.tick();
    EXPECT_EQ(player.channels[1].frequency, noteFrequencies[4]);
    EXPECT_EQ(player.channels[1].octave, 2);
    player.tick();
    EXPECT_EQ(player.channels[1].frequency, noteFrequencies[2]);
    EXPECT_EQ(player.channels[1].octave, 3);
}

TEST_F(InstrumentRiff, ColumnsAddressOperatorsAndEveryEntryPlaysOnTheChannel) {
    // Multipliers for columns 0, 1, 6 and 4: operators 0, 0, 1 and 3 of channel 1.
    load(Block{{0,
                {Entry{0, -1, -1, 22, 2}, Entry{1, -1, -1, 22, 3}, Entry{6, -1, -1, 22, 4},
                 Entry{4, -1, -1, 22, 5}}}});
    harness.tick();
    const std::vector<Write> writes = harness.writes();
    const uint16_t op0 = 0x20 + operatorOffsets[1][0];
    const uint16_t op1 = 0x20 + operatorOffsets[1][1];
    const uint16_t op3 = 0x20 + operatorOffsets[1][3];
    // Programming wrote flags 0x21..0x24; each command keeps the upper nibble.
    EXPECT_EQ(writesTo(writes, op0).back().value, 0x23);
    EXPECT_EQ(writesTo(writes, op1).back().value, 0x24);
    EXPECT_EQ(writesTo(writes, op3).back().value, 0x25);
}

TEST_F(InstrumentRiff, OnlyAJumpOnTheFirstEntryOfARecordIsTaken) {
    load(Block{{0, {Entry{0, note(1, 3)}}},
               {1, {Entry{0, note(2, 3)}, Entry{0, -1, -1, 13, 0}}},
               {2, {Entry{0, note(3, 3)}}}});
    harness.tick(3);
    EXPECT_EQ(harness.player().channels[1].instrumentRiff.line, 3);
}

TEST(Transposition, ShiftsNotesByTheRiffsReferencePoint) {
    struct Case {
        int note, octave, transposeNote, transposeOctave, wantNote, wantOctave;
    };
    const Case cases[] = {
        {5, 4, 12, 3, 5, 4},   // neutral
        {1, 4, 10, 3, 11, 3},  // borrows an octave
        {2, 0, 9, 3, 1, 0},    // nothing below octave 0: lowest note
        {4, 6, 12, 7, 4, 7},   // octave clamped high
        {4, 2, 12, 0, 4, 0},   // octave clamped low
        {1, 3, 10, 0, 1, 0},   // clamp first, then the borrow finds octave 0
        {12, 7, 1, 3, 1, 7},   // down 11 semitones
        {15, 2, 5, 6, 15, 2},  // key off passes untouched
        {0, 5, 5, 6, 0, 5},    // no note
        {13, 2, 5, 6, 13, 2},  // outside the table: untouched
    };
    auto player = std::make_unique<TunePlayer>();
    for (const Case& c : cases) {
        player->noteNumber = static_cast<int8_t>(c.note);
        player->noteOctave = static_cast<int8_t>(c.octave);
        player->applyTransposition(static_cast<int8_t>(c.transposeNote),
                                   static_cast<int8_t>(c.transposeOctave));
        EXPECT_EQ(player->noteNumber, c.wantNote) << c.note << " " << c.octave;
        EXPECT_EQ(player->noteOctave, c.wantOctave) << c.note << " " << c.octave;
    }
}

// A riff that restarts itself from its own last line: it loops from its start instead of
// ending with the old line's read position.
TEST_F(RiffPlayback, ARestartFromItsOwnEntryGoesOnFromTheRestart) {
    Block block{{0, {mark(0)}}, {1, {Entry{0, -1, -1, 27, 11}}}};
    const auto marks = playChannelRiff(block, 13);
    // Line 1 restarts the riff, which plays its line 0 at once on the same tick, then line 1
    // (the restart again) three ticks later, and so on.
    EXPECT_EQ(marks, (std::vector<std::pair<int, int>>{{0, 0}, {3, 0}, {6, 0}, {9, 0}, {12, 0}}));
    const RiffState& riff = harness.player().channels[0].channelRiff;
    EXPECT_EQ(riff.line, 1);
    EXPECT_NE(riff.position, nullptr);
}

}  // namespace
