/*
 * Checks that PlayerView reports the live state of a TunePlayer: song position, channels, chip
 * registers and instrument slots. A tune is loaded through PlayerHarness, and a view built once
 * keeps following the player as later ticks or setInstrument calls change it. Expected values come
 * from hand-counted ticks or from the register writes the harness recorded. Lookups outside the
 * valid range must give 0, -1, null or an idle channel. The last test calls loadTune directly to
 * see the result code of a refused image.
 */
#include "player/player_view.h"

#include <gtest/gtest.h>

#include "chip/opl3_registers.h"
#include "tests/support/player_harness.h"
#include "voice/opl3_layout.h"

namespace {

using test_tune::Entry;
using test_tune::PlayerHarness;
using test_tune::Tune;

// A block whose only line record is at line 0, so that the pattern plays all 64 lines.
test_tune::Block oneNoteBlock(uint8_t column) {
    return {{0, {Entry{column, test_tune::note(1, 4), 1, -1, 0}}}};
}

// Positions 0..3 hold pattern 5, a pattern number without a table entry, a jump to position 3,
// and pattern 7. At speed 2 line k of a position steps on its tick 2k + 1, and the step of line
// 63 moves the player on to the next position.
Tune walkingTune() {
    Tune tune;
    tune.speed = 2;
    tune.instruments = {test_tune::simpleInstrument(1)};
    // 0x83 is the jump bit 0x80 plus the target position 3.
    tune.orders = {5, 120, 0x83, 7};
    tune.patterns = {{5, oneNoteBlock(0)}, {7, oneNoteBlock(1)}};
    return tune;
}

TEST(PlayerView, FollowsPositionPatternAndLineThroughMissingPatternsAndJumps) {
    PlayerHarness harness;
    harness.load(walkingTune());
    const PlayerView view(harness.player());
    ASSERT_TRUE(view.ready());
    EXPECT_EQ(view.orderCount(), 4);
    EXPECT_EQ(view.orderEntry(2), 0x83) << "entries as stored, jump bit included";
    EXPECT_EQ(view.orderEntry(4), 0) << "past the end";
    EXPECT_EQ(view.speed(), 2);

    const struct {
        uint32_t ticks;
        uint8_t position;
        int16_t pattern;
        uint8_t line;
        bool repeated;
    } steps[] = {
        {0, 0, 5, 0, false},    {2, 0, 5, 1, false},   {126, 0, 5, 63, false},
        {127, 1, -1, 0, false}, {255, 3, 7, 0, false}, {383, 0, 5, 0, true},
    };
    uint32_t ticked = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.ticks);
        // The rows hold absolute ticks, so only the difference is played, such as 255 - 127 = 128.
        // They must stay in ascending order, because the unsigned subtraction would wrap.
        harness.tick(static_cast<int>(step.ticks - ticked));
        ticked = step.ticks;
        EXPECT_EQ(view.tickCount(), step.ticks);
        EXPECT_EQ(view.orderPosition(), step.position);
        EXPECT_EQ(view.patternAtPosition(), step.pattern);
        EXPECT_EQ(view.line(), step.line);
        EXPECT_EQ(view.repeated(), step.repeated);
    }
}

TEST(PlayerView, TellsWhichTicksStepALine) {
    PlayerHarness harness;
    Tune tune = walkingTune();
    tune.speed = 3;
    harness.load(tune);
    const PlayerView view(harness.player());
    for (int tick = 0; tick < 9; ++tick) {
        const uint8_t lineBefore = view.line();
        // The prediction has to be read before the tick, which changes the state it is based on.
        const bool expected = view.linePlaysOnNextTick();
        harness.tick();
        EXPECT_EQ(view.line() != lineBefore, expected) << "tick " << tick + 1;
        // The loop counts from 0, so its ticks 0, 3 and 6 are the player's ticks 1, 4 and 7. Nine
        // ticks stay within the first lines of the pattern, where a step always changes the line
        // number.
        EXPECT_EQ(expected, tick % 3 == 0) << "tick " << tick + 1;
    }
}

TEST(PlayerView, AnEmptyOrderListHasNoPattern) {
    PlayerHarness harness;
    Tune tune = walkingTune();
    tune.orders = {};
    harness.load(tune);
    const PlayerView view(harness.player());
    EXPECT_EQ(view.orderCount(), 0);
    EXPECT_EQ(view.patternAtPosition(), -1);
    EXPECT_EQ(view.orderEntry(0), 0);
}

// The channel's pitch must be the one the chip was given: the F-number and block of the last
// write to the channel's key register pair.
TEST(PlayerView, ChannelShowsTheNoteTheChipWasGivenAndItsRelease) {
    PlayerHarness harness;
    Tune tune;
    test_tune::Instrument instrument = test_tune::simpleInstrument(3);
    // The note's entry carries no volume command, so the 40 expected below has to come from the
    // instrument.
    instrument.volume = 40;
    tune.instruments = {instrument};
    tune.patterns = {{0,
                      {{0, {Entry{4, test_tune::note(10, 5), 3, -1, 0}}},
                       {1, {Entry{4, test_tune::keyOff(), -1, -1, 0}}}}}};
    tune.speed = 1;
    harness.load(tune);
    const PlayerView view(harness.player());
    EXPECT_EQ(view.channel(4).instrument, 0) << "nothing programmed before the first line";

    const std::vector<test_tune::Write> writes = harness.tick();
    const uint16_t offset = secondHalfOffset[4];
    const auto low = test_tune::writesTo(writes, static_cast<uint16_t>(0xA0 + offset));
    const auto high = test_tune::writesTo(writes, static_cast<uint16_t>(0xB0 + offset));
    ASSERT_FALSE(low.empty());
    ASSERT_FALSE(high.empty());
    const ChannelView playing = view.channel(4);
    EXPECT_EQ(playing.instrument, 3);
    EXPECT_EQ(playing.volume, 40);
    EXPECT_TRUE(playing.keyedOn);
    // The low register holds F-number bits 0 to 7; the high one holds bits 8 and 9 at its bottom
    // and the block in the three bits above. A high byte of 0x36, for example, gives 0x200 towards
    // the F-number and block 5.
    EXPECT_EQ(playing.frequency, low.back().value | (high.back().value & 0x03) << 8);
    EXPECT_EQ(playing.octave, (high.back().value >> 2) & 0x07);
    EXPECT_EQ(playing.octave, 5);

    harness.tick();
    const ChannelView released = view.channel(4);
    EXPECT_FALSE(released.keyedOn);
    EXPECT_EQ(released.instrument, 3) << "a released note keeps its instrument";

    // Channels 0 and 8 exist but have nothing to play in this tune; 9 and 255 lie past the last
    // channel and must read as idle too.
    for (const uint8_t other : {uint8_t{0}, uint8_t{8}, uint8_t{9}, uint8_t{255}}) {
        SCOPED_TRACE(static_cast<int>(other));
        EXPECT_EQ(view.channel(other).instrument, 0);
        EXPECT_FALSE(view.channel(other).keyedOn);
    }
}

// The shadow read back is what the writer was handed last, register by register.
TEST(PlayerView, RegistersReadBackAsLastWritten) {
    PlayerHarness harness;
    harness.load(walkingTune());
    harness.tick(3);
    // -1 marks a register without a recorded write. Those are skipped below, since the shadow
    // keeps the fill value from load there, which no write would show.
    std::vector<int> last(opl3::registerCount, -1);
    for (const test_tune::Write& write : harness.writes()) {
        last[write.reg] = write.value;
    }
    const PlayerView view(harness.player());
    for (uint16_t reg = 0; reg < opl3::registerCount; ++reg) {
        if (last[reg] >= 0) {
            EXPECT_EQ(view.registerValue(reg), last[reg]) << std::hex << reg;
        }
    }
    EXPECT_EQ(view.registerValue(opl3::registerCount), 0);
    EXPECT_EQ(view.registerValue(0xFFFF), 0);
}

// Instruments are numbered 1..127 as the tune numbers them; the numbers around them are none.
TEST(SetInstrument, ReplacesTheNumberedSlotOnly) {
    PlayerHarness harness;
    harness.load(walkingTune());
    const PlayerView view(harness.player());
    ASSERT_NE(view.instrument(1), nullptr);
    ASSERT_NE(view.instrument(127), nullptr);
    EXPECT_EQ(view.instrument(0), nullptr);
    EXPECT_EQ(view.instrument(128), nullptr);
    const uint8_t loadedVolume = view.instrument(1)->volume;
    // This is a copy, so raising its volume leaves slot 1 alone until setInstrument is called.
    InstrumentSlot louder = *view.instrument(1);
    louder.volume = static_cast<uint8_t>(loadedVolume + 1);
    for (const uint8_t none : {uint8_t{0}, uint8_t{128}, uint8_t{255}}) {
        harness.player().setInstrument(none, louder);
    }
    // Slots 1 and 127 are the neighbours of the refused numbers, where a write that was off by one
    // would show.
    EXPECT_EQ(view.instrument(1)->volume, loadedVolume);
    EXPECT_EQ(view.instrument(127)->volume, 0);
    harness.player().setInstrument(127, louder);
    EXPECT_EQ(view.instrument(127)->volume, louder.volume);
    EXPECT_EQ(view.instrument(1)->volume, loadedVolume);
}

TEST(LoadTune, SaysWhetherTheImageWasTaken) {
    PlayerHarness harness;
    std::vector<uint8_t> image = test_tune::encodeTune(walkingTune());
    EXPECT_EQ(loadTune(harness.player(), image.data(), PlayerHarness::record, &harness),
              LoadResult::Loaded);
    // The same image with only byte 16 changed fails the version check. The earlier successful
    // load must not keep the player ready after that.
    image[16] = 0x20;
    EXPECT_EQ(loadTune(harness.player(), image.data(), PlayerHarness::record, &harness),
              LoadResult::UnsupportedVersion);
    EXPECT_FALSE(PlayerView(harness.player()).ready());
}

}  // namespace
