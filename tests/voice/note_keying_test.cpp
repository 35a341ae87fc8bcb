/*
 * Sets a channel's key flags, instrument and detune directly, sends one note through keyNote and
 * checks the logged writes together with the state left behind. The flags decide whether a release
 * comes first and whether the new pitch carries the key bit; the instrument decides whether one
 * half or both receive a frequency. The order of writes is part of the check, since the key byte
 * also holds the top F-number bits and must follow the low byte.
 */
#include <gtest/gtest.h>

#include "chip/opl3_registers.h"
#include "tests/support/player_harness.h"
#include "voice/opl3_layout.h"

using namespace test_tune;
using opl3::blockShift;
using opl3::frequencyLowGroup;
using opl3::keyBlockGroup;
using opl3::keyOnBit;

namespace {

// Player channel c's register of a per-channel group, on its first or its second half.
uint16_t firstHalf(uint16_t group, int c) {
    return opl3::channelRegister(group, firstHalfOffset[c]);
}
uint16_t secondHalf(uint16_t group, int c) {
    return opl3::channelRegister(group, secondHalfOffset[c]);
}

// The 0xB0 byte: F-number bits 9..8, the block, the key.
uint8_t keyBlock(uint16_t frequency, int block, bool keyed) {
    // The F-number must stay below 1024, or its upper bits would run into the block. For example
    // 0x2B6 in block 5 with the key on gives 2 | 5 << 2 | 0x20 = 0x36.
    return static_cast<uint8_t>((frequency >> 8) | (block << blockShift) | (keyed ? keyOnBit : 0));
}

// Every test starts from a loaded tune with an empty log. instruments[0] is a two-operator voice,
// algorithm 0, and instruments[1] a four-operator one, algorithm 3.
class Keying : public ::testing::Test {
  protected:
    void SetUp() override {
        Tune tune;
        tune.orders = {0};
        tune.patterns = {{0, Block{{0, {{0}}}}}};
        tune.instruments = {simpleInstrument(1, 0), simpleInstrument(2, 3)};
        harness.load(tune);
        harness.clearWrites();
    }
    ChannelState& channel(int c) { return harness.player().channels[c]; }
    // Returns a copy of the writes from this one note, so an earlier result stays valid when key
    // is called again. Flags and pitch carry over between calls.
    std::vector<Write> key(int c, int octave, int note) {
        harness.clearWrites();
        harness.player().keyNote(static_cast<uint8_t>(c), static_cast<int8_t>(octave),
                                 static_cast<int8_t>(note));
        return harness.writes();
    }
    PlayerHarness harness;
};

// The table covers how the three flags combine. A pending key-off releases both halves first and
// clears keyedOn. Note 15 then ends the work, leaving a pending key-on for a later note; another
// note writes its pitch with the key bit if a key-on is pending or the channel is still keyed, and
// leaves just keyedOn. With no flags a note still writes its pitch, but silently.
TEST_F(Keying, FollowsTheKeyFlags) {
    struct Case {
        uint8_t flags;
        int note;
        bool releaseWritten, keyBit;
        uint8_t flagsAfter;
    };
    const Case cases[] = {
        {keyOffPending | keyOnPending, 5, true, true, keyedOn},
        {keyOffPending, 5, true, false, 0},
        {keyOffPending | keyOnPending, 15, true, false, keyOnPending},
        {keyOffPending | keyedOn, 15, true, false, 0},
        {0, 15, false, false, 0},
        {keyedOn, 15, false, false, keyedOn},
        {keyOnPending, 5, false, true, keyedOn},
        {keyedOn, 5, false, true, keyedOn},
        {0, 5, false, false, 0},
    };
    for (const Case& c : cases) {
        channel(0).instrument = nullptr;
        channel(0).keyFlags = c.flags;
        // Keyed on, block 5, F-number bits 9..8 of 1 and 2: a release clears the key alone.
        harness.player().registers[firstHalf(keyBlockGroup, 0)] = keyBlock(0x100, 5, true);
        harness.player().registers[secondHalf(keyBlockGroup, 0)] = keyBlock(0x200, 5, true);
        const std::vector<Write> writes = key(0, 4, c.note);
        // Index of the first write after the optional release, so the same pitch checks serve both
        // kinds of case.
        size_t next = 0;
        if (c.releaseWritten) {
            // Must stop the test on failure, because the next lines index the first two writes.
            ASSERT_GE(writes.size(), 2u);
            EXPECT_EQ(writes[0], (Write{firstHalf(keyBlockGroup, 0), keyBlock(0x100, 5, false)}));
            EXPECT_EQ(writes[1], (Write{secondHalf(keyBlockGroup, 0), keyBlock(0x200, 5, false)}));
            next = 2;
        }
        if (c.note == 15) {
            EXPECT_EQ(writes.size(), next) << int(c.flags);
        } else {
            // Without an instrument the second half alone sounds: its F-number, the first half's
            // key register cleared, then its own key register.
            const uint16_t f = noteFrequencies[c.note - 1];
            ASSERT_EQ(writes.size(), next + 3) << int(c.flags);
            EXPECT_EQ(writes[next], (Write{secondHalf(frequencyLowGroup, 0), opl3::lowByte(f)}));
            EXPECT_EQ(writes[next + 1], (Write{firstHalf(keyBlockGroup, 0), 0x00}));
            EXPECT_EQ(writes[next + 2],
                      (Write{secondHalf(keyBlockGroup, 0), keyBlock(f, 4, c.keyBit)}));
        }
        EXPECT_EQ(channel(0).keyFlags, c.flagsAfter) << int(c.flags) << " " << c.note;
    }
}

// The odd starting values 111 and 6 would be overwritten if note 15 were treated as a pitch; the
// octave 1 passed along with it must be ignored too.
TEST_F(Keying, AKeyOffLeavesThePitchAlone) {
    channel(2).frequency = 111;
    channel(2).octave = 6;
    channel(2).keyFlags = keyOffPending;
    key(2, 1, 15);
    EXPECT_EQ(channel(2).frequency, 111);
    EXPECT_EQ(channel(2).octave, 6);
}

TEST_F(Keying, FourOperatorVoicesKeyBothHalvesWithDetune) {
    channel(1).instrument = &harness.player().instruments[1];
    channel(1).detuneUp = 8;
    channel(1).detuneDown = 7;
    channel(1).keyFlags = keyOnPending;
    const std::vector<Write> writes = key(1, 5, 12);
    // Detune moves the halves apart: the second half rises to 0x2B6 and the first falls to 0x2A7.
    // Both low bytes are written before either key byte, so each half has its low F-number bits in
    // place before it is keyed.
    const uint16_t up = 0x2AE + 8, down = 0x2AE - 7;
    EXPECT_EQ(writes, (std::vector<Write>{{firstHalf(frequencyLowGroup, 1), opl3::lowByte(down)},
                                          {secondHalf(frequencyLowGroup, 1), opl3::lowByte(up)},
                                          {firstHalf(keyBlockGroup, 1), keyBlock(down, 5, true)},
                                          {secondHalf(keyBlockGroup, 1), keyBlock(up, 5, true)}}));
    // The stored frequency is the plain note without detune, so the offsets do not build up from
    // note to note.
    EXPECT_EQ(channel(1).frequency, 0x2AE);
    EXPECT_EQ(channel(1).octave, 5);
}

TEST_F(Keying, TwoOperatorVoicesNeverWriteTheFirstHalfsFrequency) {
    channel(6).instrument = &harness.player().instruments[0];
    const std::vector<Write> writes = key(6, 2, 1);
    EXPECT_TRUE(writesTo(writes, firstHalf(frequencyLowGroup, 6)).empty());
    // The unused first half still gets its key register cleared, which keeps it from sounding on
    // after an earlier four-operator voice.
    EXPECT_EQ(writesTo(writes, firstHalf(keyBlockGroup, 6)),
              (std::vector<Write>{{firstHalf(keyBlockGroup, 6), 0x00}}));
    EXPECT_EQ(writesTo(writes, secondHalf(frequencyLowGroup, 6)).size(), 1u);
}

// Notes 13 and 14 continue the scale: notes 1 and 2 an octave up, as doubled F-numbers.
TEST_F(Keying, NotesThirteenAndFourteenPlayNotesOneAndTwoAnOctaveUp) {
    // The key-on is pending for the first note only; the second finds the channel keyed already.
    channel(3).keyFlags = keyOnPending;
    std::vector<Write> writes = key(3, 4, 13);
    EXPECT_EQ(channel(3).frequency, 2 * noteFrequencies[0]);
    // The octave stays at 4 because the F-number is doubled instead: 2 * 0x16B = 0x2D6, still
    // within ten bits.
    EXPECT_EQ(channel(3).octave, 4);
    EXPECT_EQ(writes.back(), (Write{secondHalf(keyBlockGroup, 3), keyBlock(2 * 0x16B, 4, true)}));
    // Octave 7 is the highest block, so raising the block would be impossible here, while doubling
    // 0x181 to 0x302 still fits.
    writes = key(3, 7, 14);
    EXPECT_EQ(channel(3).frequency, 2 * noteFrequencies[1]);
    EXPECT_EQ(writes[0], (Write{secondHalf(frequencyLowGroup, 3), opl3::lowByte(2 * 0x181)}));
}

}  // namespace
