/*
 * Checks how keyNote turns a channel's key flags, octave and note into frequency and key-on
 * writes. The fixture loads one two-operator and one four-operator instrument, and each test sets
 * the channel's state by hand before keying it. A pending key-off is written first, then the
 * note's pitch with the key bit, and the flags are updated to match. Note 15 stands apart: it
 * stops after the key-off and leaves the pitch alone.
 */
#include <gtest/gtest.h>

#include "tests/support/player_harness.h"
#include "voice/opl3_layout.h"

using namespace test_tune;

namespace {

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
    // Clears the record first, so the returned list holds this call's writes only.
    std::vector<Write> key(int c, int octave, int note) {
        harness.clearWrites();
        harness.player().keyNote(static_cast<uint8_t>(c), static_cast<int8_t>(octave),
                                 static_cast<int8_t>(note));
        return harness.writes();
    }
    PlayerHarness harness;
};

TEST_F(Keying, FollowsTheKeyFlags) {
    struct Case {
        uint8_t flags;
        int note;
        bool releaseWritten, keyBit;
        uint8_t flagsAfter;
    };
    // A pending key-off clears the keyed state before the note is looked at. A real note then
    // turns keyOnPending into keyedOn, while note 15 leaves keyOnPending waiting. A channel
    // already keyed on gets its new pitch with the key bit still set, so the note changes without
    // a new attack.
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
        // The release must clear only bit 5, the key bit: 0x35 becomes 0x15 and 0x36 becomes 0x16.
        // The octave and frequency bits stay, so the fading note keeps its pitch.
        harness.player().registers[0xB0] = 0x35;
        harness.player().registers[0xB3] = 0x36;
        const std::vector<Write> writes = key(0, 4, c.note);
        size_t next = 0;
        if (c.releaseWritten) {
            ASSERT_GE(writes.size(), 2u);
            EXPECT_EQ(writes[0], (Write{0xB0, 0x15}));
            EXPECT_EQ(writes[1], (Write{0xB3, 0x16}));
            next = 2;
        }
        if (c.note == 15) {
            EXPECT_EQ(writes.size(), next) << int(c.flags);
        } else {
            // Second half only without an instrument: A3, B0 = 0, B3.
            const uint16_t f = noteFrequencies[c.note - 1];
            ASSERT_EQ(writes.size(), next + 3) << int(c.flags);
            EXPECT_EQ(writes[next], (Write{0xA3, static_cast<uint8_t>(f & 0xFF)}));
            EXPECT_EQ(writes[next + 1], (Write{0xB0, 0x00}));
            // The register holds the frequency's upper bits at the bottom, the octave from bit 2
            // and the key at bit 5.
            EXPECT_EQ(
                writes[next + 2],
                (Write{0xB3, static_cast<uint8_t>((f >> 8) | (4 << 2) | (c.keyBit ? 0x20 : 0))}));
        }
        EXPECT_EQ(channel(0).keyFlags, c.flagsAfter) << int(c.flags) << " " << c.note;
    }
}

TEST_F(Keying, AKeyOffLeavesThePitchAlone) {
    channel(2).frequency = 111;
    channel(2).octave = 6;
    channel(2).keyFlags = keyOffPending;
    // The octave of 1 passed here must be ignored along with the note.
    key(2, 1, 15);
    EXPECT_EQ(channel(2).frequency, 111);
    EXPECT_EQ(channel(2).octave, 6);
}

// The first half is tuned down and the second up, which spreads the two halves around the note's
// pitch.
TEST_F(Keying, FourOperatorVoicesKeyBothHalvesWithDetune) {
    channel(1).instrument = &harness.player().instruments[1];
    channel(1).detuneUp = 8;
    channel(1).detuneDown = 7;
    channel(1).keyFlags = keyOnPending;
    const std::vector<Write> writes = key(1, 5, 12);
    // Note 12 is 0x2AE, so the halves get 0x2B6 and 0x2A7. Both have 2 as their upper part, which
    // with octave 5 and the key bit makes 0x02 | 0x14 | 0x20 = 0x36.
    const uint16_t up = 0x2AE + 8, down = 0x2AE - 7;
    EXPECT_EQ(writes,
              (std::vector<Write>{{0xA1, static_cast<uint8_t>(down & 0xFF)},
                                  {0xA4, static_cast<uint8_t>(up & 0xFF)},
                                  {0xB1, static_cast<uint8_t>((down >> 8) | (5 << 2) | 0x20)},
                                  {0xB4, static_cast<uint8_t>((up >> 8) | (5 << 2) | 0x20)}}));
    // The stored frequency is the one without detune, so the detune is not added again by anything
    // that starts from it.
    EXPECT_EQ(channel(1).frequency, 0x2AE);
    EXPECT_EQ(channel(1).octave, 5);
}

TEST_F(Keying, TwoOperatorVoicesNeverWriteTheFirstHalfsFrequency) {
    channel(6).instrument = &harness.player().instruments[0];
    const std::vector<Write> writes = key(6, 2, 1);
    EXPECT_TRUE(writesTo(writes, 0xA6).empty());
    // The silent half still gets a zero here, which keeps its key off.
    EXPECT_EQ(writesTo(writes, 0xB6), (std::vector<Write>{{0xB6, 0x00}}));
    EXPECT_EQ(writesTo(writes, 0x1A6).size(), 1u);
}

// Notes 13 and 14 continue the scale: notes 1 and 2 an octave up, as doubled F-numbers.
TEST_F(Keying, NotesThirteenAndFourteenPlayNotesOneAndTwoAnOctaveUp) {
    channel(3).keyFlags = keyOnPending;
    std::vector<Write> writes = key(3, 4, 13);
    EXPECT_EQ(channel(3).frequency, 2 * noteFrequencies[0]);
    EXPECT_EQ(channel(3).octave, 4);
    // Twice 0x16B is 0x2D6, so the last write is 0x02 | 0x10 | 0x20 = 0x32.
    EXPECT_EQ(writes.back(),
              (Write{0x1B3, static_cast<uint8_t>(((2 * 0x16B) >> 8) | (4 << 2) | 0x20)}));
    // Octave 7 is the largest the three-bit field can hold, so the octave cannot be raised. The
    // doubled frequency, 0x302, still fits in ten bits. The channel is now keyed on with no
    // key-off pending, so the list starts with the low frequency byte.
    writes = key(3, 7, 14);
    EXPECT_EQ(channel(3).frequency, 2 * noteFrequencies[1]);
    EXPECT_EQ(writes[0], (Write{0x1A3, static_cast<uint8_t>((2 * 0x181) & 0xFF)}));
}

}  // namespace
