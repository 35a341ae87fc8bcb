/*
 * Checks the register writes that put an instrument's voice on a channel, and the later changes to
 * its volume, feedback, level and multiplier. A fixture loads a one-pattern tune, points a channel
 * at an instrument and records what the player writes. Tests then compare either that list, where
 * order matters, or the player's register copy, where only the final values do. The fixture clears
 * the list before programming, so writes made by loading never mix with those under test. A last
 * test needs no player and checks the offset tables that the others rely on.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "tests/support/player_harness.h"
#include "voice/opl3_layout.h"

using namespace test_tune;

namespace {

class Programming : public ::testing::Test {
  protected:
    // The tune has a single order and pattern, just enough for the player to load, so that each
    // test can choose its instruments freely.
    void load(std::vector<Instrument> instruments) {
        Tune tune;
        tune.orders = {0};
        tune.patterns = {{0, Block{{0, {{0}}}}}};
        tune.instruments = std::move(instruments);
        harness.load(tune);
        harness.clearWrites();
    }
    // Takes the instrument's position counted from 1, while the player's array counts from 0.
    // Setting the pointer directly bypasses pattern playback, so the recorded writes come from
    // programInstrument alone.
    void program(int c, int instrument) {
        harness.player().channels[c].instrument = &harness.player().instruments[instrument - 1];
        harness.clearWrites();
        harness.player().programInstrument(static_cast<uint8_t>(c));
    }
    TunePlayer& player() { return harness.player(); }
    PlayerHarness harness;
};

TEST_F(Programming, WritesTheVoiceInOrder) {
    Instrument instrument = simpleInstrument(1, 4);
    // The panning bits switch outputs off: 2 removes 0x20 and leaves 0x10, 1 removes 0x10 and
    // leaves 0x20, and 0 leaves both, 0x30.
    instrument.secondPanning = 2;  // A only
    instrument.firstPanning = 1;   // B only
    instrument.secondFeedback = 5;
    instrument.firstFeedback = 3;
    instrument.detune = 7;
    load({instrument});
    program(4, 1);
    // Algorithm 4 is not a four-operator voice and has both connection bits clear. The first
    // half's register therefore holds 0x20 | 6 = 0x26 and the second half's 0x10 | 10 = 0x1A.
    std::vector<Write> expected = {{0x104, 0x00},
                                   {0x1C1, static_cast<uint8_t>(0x20 | (3 << 1))},
                                   {0x1C4, static_cast<uint8_t>(0x10 | (5 << 1))}};
    // Each operator gets its five registers together, before the next operator starts. The values
    // differ per operator, so a swapped operator or register would show.
    for (int i = 0; i < 4; ++i) {
        const uint16_t off = operatorOffsets[4][i];
        expected.push_back({static_cast<uint16_t>(0x20 + off), static_cast<uint8_t>(0x21 + i)});
        expected.push_back(
            {static_cast<uint16_t>(0x40 + off), static_cast<uint8_t>(0x40 | (i * 4))});
        expected.push_back({static_cast<uint16_t>(0x60 + off), static_cast<uint8_t>(0xF1 + i)});
        expected.push_back({static_cast<uint16_t>(0x80 + off), static_cast<uint8_t>(0x25 + i)});
        expected.push_back({static_cast<uint16_t>(0xE0 + off), static_cast<uint8_t>(i)});
    }
    EXPECT_EQ(harness.writes(), expected);
    const ChannelState& channel = player().channels[4];
    EXPECT_EQ(channel.volume, 64);
    // The detune of 7 is split between the halves, and the odd unit goes to the upward share: 4 up
    // and 3 down.
    EXPECT_EQ(channel.detuneUp, 4);
    EXPECT_EQ(channel.detuneDown, 3);
}

TEST_F(Programming, ChannelsSixToEightLeave0x104Alone) {
    load({simpleInstrument(1, 2)});
    program(7, 1);
    // Two feedback registers plus four operators of five registers each make 2 + 4 * 5 = 22.
    // Channel 4 above has one write more, for 0x104.
    EXPECT_EQ(harness.writes().size(), 22u);
    EXPECT_TRUE(writesTo(harness.writes(), 0x104).empty());
    EXPECT_EQ(harness.writes()[0], (Write{0x0C7, 0x30}));
    EXPECT_EQ(harness.writes()[1], (Write{0x1C7, 0x30}));
}

// Runs algorithms 0 to 6 on channel 2 and checks its four-operator bit and both connection bits.
// Only algorithms 2 and 3 use the four-operator mode.
TEST_F(Programming, SetsFourOperatorAndConnectionBitsPerAlgorithm) {
    struct Case {
        uint8_t algorithm;
        bool fourOperator;
        int firstConnection, secondConnection;
    };
    const Case cases[] = {{0, false, 0, 0}, {1, false, 0, 1}, {2, true, 0, 0}, {3, true, 1, 0},
                          {4, false, 0, 0}, {5, false, 1, 0}, {6, false, 1, 1}};
    for (const Case& c : cases) {
        load({simpleInstrument(1, c.algorithm)});
        // Sets every pair's bit except channel 2's own, which is bit 2, giving 0x3B. A
        // four-operator voice must raise it to 0x3F, and the others must leave the remaining five
        // bits as they were.
        player().registers[0x104] = 0x3F & ~(1 << 2);
        program(2, 1);
        const uint8_t fourOp = player().registers[0x104];
        EXPECT_EQ(fourOp, c.fourOperator ? 0x3F : 0x3B) << int(c.algorithm);
        EXPECT_EQ(player().registers[0xC2] & 1, c.firstConnection) << int(c.algorithm);
        EXPECT_EQ(player().registers[0xC5] & 1, c.secondConnection) << int(c.algorithm);
    }
}

TEST_F(Programming, TwoOperatorVoicesSilenceTheFirstHalf) {
    load({simpleInstrument(1, 0)});
    program(2, 1);
    // Channel 2's first half has its carrier at offset 5 and its modulator at offset 2.
    for (const uint16_t off : std::initializer_list<uint16_t>{0x005, 0x002}) {
        EXPECT_EQ(writesTo(harness.writes(), 0x20 + off).back().value, 0x00);
        // 0x3F is the greatest attenuation the level field can hold, so the unused half adds
        // nothing to the sound.
        EXPECT_EQ(writesTo(harness.writes(), 0x40 + off).back().value, 0x3F);
        EXPECT_EQ(writesTo(harness.writes(), 0x60 + off).back().value, 0x00);
        EXPECT_EQ(writesTo(harness.writes(), 0x80 + off).back().value, 0xF0);
        EXPECT_EQ(writesTo(harness.writes(), 0xE0 + off).back().value, 0x00);
    }
}

TEST_F(Programming, ScalesOnlyCarriersByInstrumentVolume) {
    Instrument instrument = simpleInstrument(1, 3);  // carriers: operators 0 and 3
    instrument.volume = 32;
    for (Operator& op : instrument.operators)
        op.level = 0x80 | 0x0A;  // amplitude 53
    load({instrument});
    program(0, 1);
    // The amplitude 53 * 32 / 64 is cut to 26, and 63 - 26 = 37 is the attenuation, so the
    // register holds 0x80 | 0x25 = 0xA5. The top two bits are not part of the level and pass
    // through unchanged.
    const uint8_t carrier = 0x80 | (63 - 53 * 32 / 64);
    EXPECT_EQ(player().registers[0x40 + operatorOffsets[0][0]], carrier);
    // Operators 1 and 2 only modulate here. Scaling them would change the timbre instead of the
    // loudness.
    EXPECT_EQ(player().registers[0x40 + operatorOffsets[0][1]], 0x8A);
    EXPECT_EQ(player().registers[0x40 + operatorOffsets[0][2]], 0x8A);
    EXPECT_EQ(player().registers[0x40 + operatorOffsets[0][3]], carrier);
}

TEST_F(Programming, MasksNeitherVolumeNorFeedback) {
    Instrument instrument = simpleInstrument(1, 0);
    instrument.volume = 200;         // 63 * 200 / 64 = 196: six bits of 196 ^ 63 reach the chip
    instrument.secondFeedback = 12;  // sets bit 4 (output A) as well
    instrument.secondPanning = 3;    // no outputs of its own
    load({instrument});
    program(0, 1);
    // 196 ^ 63 is 251, whose low six bits are 59, so the register holds 0x40 | 59 = 0x7B.
    EXPECT_EQ(player().registers[0x40 + operatorOffsets[0][0]], 0x40 | ((196 ^ 63) & 63));
    EXPECT_EQ(player().registers[0xC3], 12 << 1);
}

TEST_F(Programming, WithoutAnInstrumentNothingIsWritten) {
    load({});
    player().channels[1].volume = 9;
    player().programInstrument(1);
    // Even with no instrument to write for, a request for 200 leaves the stored volume at 64.
    player().setChannelVolume(1, 200);
    EXPECT_TRUE(harness.writes().empty());
    EXPECT_EQ(player().channels[1].volume, 64);
}

TEST_F(Programming, ChannelVolumeRewritesCarriersFromTheStoredImage) {
    Instrument instrument = simpleInstrument(1, 5);  // carriers 0, 2, 3
    for (Operator& op : instrument.operators)
        op.level = 0x40 | 0x03;  // amplitude 60
    // The second instrument has algorithm 7, which has no chip voice. It is used at the end of the
    // test.
    load({instrument, [] {
              Instrument none;
              none.number = 2;
              none.algorithm = 7;
              return none;
          }()});
    program(3, 1);
    harness.clearWrites();
    player().setChannelVolume(3, 0);
    // One write per carrier. Volume 0 gives attenuation 63, while the 0x40 above the level field
    // stays.
    ASSERT_EQ(harness.writes().size(), 3u);
    for (const Write& write : harness.writes())
        EXPECT_EQ(write.value, 0x40 | 63);

    // A level set for a carrier by an instrument riff is replaced by the next volume change.
    player().setOperatorLevel(3, 0, 63);
    EXPECT_EQ(player().registers[0x40 + operatorOffsets[3][0]], 0x40);
    harness.clearWrites();
    player().setChannelVolume(3, 32);
    // Computed from the instrument's amplitude of 60: 63 - 30 = 33, so the register holds 0x61.
    // Starting from the 63 set just before would have given 63 - 31 = 32.
    EXPECT_EQ(player().registers[0x40 + operatorOffsets[3][0]], 0x40 | (63 - 60 * 32 / 64));
    EXPECT_EQ(harness.writes()[0].reg, 0x40 + operatorOffsets[3][0]);

    // An instrument without a chip voice has no carriers.
    player().channels[3].instrument = &player().instruments[1];
    harness.clearWrites();
    player().setChannelVolume(3, 10);
    EXPECT_TRUE(harness.writes().empty());
    EXPECT_EQ(player().channels[3].volume, 10);
}

TEST_F(Programming, FeedbackAndMultiplierChangesKeepTheOtherBits) {
    load({simpleInstrument(1, 6)});
    program(6, 1);
    // With all bits set beforehand, the result shows which ones the feedback change keeps: 0x31,
    // the two outputs and the connection.
    player().registers[0x0C6] = 0xFF;
    harness.clearWrites();
    player().setChannelFeedback(6, 1, 9);
    player().setChannelFeedback(6, 2, 5);
    player().setOperatorMultiplier(6, 2, 0xFE);
    // Two writes for three calls: the feedback call for half 2 writes nothing. Feedback 9 is cut
    // to its low three bits, 1, and the multiplier 0xFE to its low four, 0x0E, beside the kept
    // upper bits 0x20.
    EXPECT_EQ(harness.writes(), (std::vector<Write>{{0x0C6, 0x31 | (1 << 1)},
                                                    {0x33, static_cast<uint8_t>(0x20 | 0x0E)}}));
}

// The layout tables against the chip's own map: chip channel k of a bank has its modulator at
// 8 * (k / 3) + k % 3 and its carrier three above; operators 0 and 1 are the second half's
// carrier and modulator, 2 and 3 the first half's; channels 0..5 are the pairs k + (k + 3) of
// one bank, bank 0's on bits 0..2 of 0x104 and bank 1's on bits 3..5.
TEST(Layout, OperatorsAndPairsSitWhereTheChipHasThem) {
    for (uint8_t c = 0; c < 9; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c));
        // The second half comes first so that half h owns operators 2h and 2h + 1, matching the
        // order in operatorOffsets.
        const uint16_t halves[2] = {secondHalfOffset[c], firstHalfOffset[c]};
        for (int h = 0; h < 2; ++h) {
            const int bank = halves[h] & 0x100;
            const int k = halves[h] & 0xFF;
            ASSERT_LE(k, 8);
            // For k = 4 this is 8 * 1 + 1 = 9, so the modulator sits at 9 and the carrier at 12,
            // with 0x100 added in bank 1.
            const int modulator = bank | (8 * (k / 3) + k % 3);
            EXPECT_EQ(operatorOffsets[c][2 * h], modulator + 3);
            EXPECT_EQ(operatorOffsets[c][2 * h + 1], modulator);
        }
        if (c < voice::pairedChannels) {
            const int k = firstHalfOffset[c] & 0xFF;
            const int bank = firstHalfOffset[c] & 0x100;
            EXPECT_LT(k, 3);
            EXPECT_EQ(secondHalfOffset[c], bank | (k + 3));
            // For example, k = 1 in bank 1 gives bit 3 + 1 = 4, the value 0x10.
            EXPECT_EQ(voice::fourOperatorBit(c), 1 << ((bank != 0 ? 3 : 0) + k));
        } else {
            // The halves of the remaining channels lie in different banks, where the chip cannot
            // join them into one four-operator voice.
            EXPECT_NE(firstHalfOffset[c] & 0x100, secondHalfOffset[c] & 0x100);
        }
    }
}

}  // namespace
