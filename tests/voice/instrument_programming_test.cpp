/*
 * Loads small tunes into a player, programs instruments on chosen channels and compares the logged
 * register writes, or the player's own register copy, with expected bytes. A test calls load
 * first, because program takes its instrument pointer from the loaded list; program then empties
 * the log right before the call it measures, so the log holds that call alone. Expected addresses
 * come from the shared layout tables, so the last test checks those tables separately, against
 * arithmetic on the chip's channel numbers.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "chip/opl3_registers.h"
#include "tests/support/player_harness.h"
#include "voice/opl3_layout.h"

using namespace test_tune;
using opl3::attackDecayGroup;
using opl3::feedbackConnectionGroup;
using opl3::feedbackShift;
using opl3::fourOperatorEnable;
using opl3::operatorFlagsGroup;
using opl3::operatorLevelGroup;
using opl3::sustainReleaseGroup;
using opl3::waveformGroup;

namespace {

// The 0xC0 group's output bits.
constexpr uint8_t outputA = 1 << opl3::outputShift;
constexpr uint8_t outputB = 2 << opl3::outputShift;

// Player channel c's register of a per-channel group, on its first or its second half.
uint16_t firstHalf(uint16_t group, int c) {
    return opl3::channelRegister(group, firstHalfOffset[c]);
}
uint16_t secondHalf(uint16_t group, int c) {
    return opl3::channelRegister(group, secondHalfOffset[c]);
}
// Player channel c's register of a per-operator group for its operator 0..3.
uint16_t operatorOf(uint16_t group, int c, int op) {
    return opl3::operatorRegister(group, operatorOffsets[c][op]);
}

// Each test gets a fresh harness. The tune that load builds has one order and one pattern, just
// enough for the player to accept a list of instruments.
class Programming : public ::testing::Test {
  protected:
    void load(std::vector<Instrument> instruments) {
        Tune tune;
        tune.orders = {0};
        tune.patterns = {{0, Block{{0, {{0}}}}}};
        tune.instruments = std::move(instruments);
        harness.load(tune);
        // Loading may log writes of its own; dropping them keeps the counts and indices below
        // relative to the call under test.
        harness.clearWrites();
    }
    // The instrument number is 1-based, as in a tune, so program(4, 1) points channel 4 at
    // instruments[0]. Zero or a number past the loaded list would index outside it.
    void program(int c, int instrument) {
        harness.player().channels[c].instrument = &harness.player().instruments[instrument - 1];
        harness.clearWrites();
        harness.player().programInstrument(static_cast<uint8_t>(c));
    }
    TunePlayer& player() { return harness.player(); }
    PlayerHarness harness;
};

// The log must match in content and order: 0x104 first, then both 0xC0 bytes, then five registers
// for each of the four operators, 1 + 2 + 4 * 5 = 23 writes. Panning values 2 and 1 leave output A
// and output B respectively, and different feedback values show up any swap of the halves.
TEST_F(Programming, WritesTheVoiceInOrder) {
    Instrument instrument = simpleInstrument(1, 4);
    instrument.secondPanning = 2;  // A only
    instrument.firstPanning = 1;   // B only
    instrument.secondFeedback = 5;
    instrument.firstFeedback = 3;
    instrument.detune = 7;
    load({instrument});
    program(4, 1);
    std::vector<Write> expected = {{fourOperatorEnable, 0x00},
                                   {firstHalf(feedbackConnectionGroup, 4),
                                    static_cast<uint8_t>(outputB | (3 << feedbackShift))},
                                   {secondHalf(feedbackConnectionGroup, 4),
                                    static_cast<uint8_t>(outputA | (5 << feedbackShift))}};
    for (int i = 0; i < 4; ++i) {
        expected.push_back({operatorOf(operatorFlagsGroup, 4, i), static_cast<uint8_t>(0x21 + i)});
        expected.push_back(
            {operatorOf(operatorLevelGroup, 4, i), static_cast<uint8_t>(0x40 | (i * 4))});
        expected.push_back({operatorOf(attackDecayGroup, 4, i), static_cast<uint8_t>(0xF1 + i)});
        expected.push_back({operatorOf(sustainReleaseGroup, 4, i), static_cast<uint8_t>(0x25 + i)});
        expected.push_back({operatorOf(waveformGroup, 4, i), static_cast<uint8_t>(i)});
    }
    EXPECT_EQ(harness.writes(), expected);
    const ChannelState& channel = player().channels[4];
    EXPECT_EQ(channel.volume, 64);
    // An odd detune of 7 is split with the larger part upwards: 4 up and 3 down.
    EXPECT_EQ(channel.detuneUp, 4);
    EXPECT_EQ(channel.detuneDown, 3);
}

TEST_F(Programming, ChannelsSixToEightLeave0x104Alone) {
    load({simpleInstrument(1, 2)});
    program(7, 1);
    // The same sequence as for a paired channel less the write to 0x104: 2 + 4 * 5 = 22. The two
    // 0xC0 bytes therefore move to the front.
    EXPECT_EQ(harness.writes().size(), 22u);
    EXPECT_TRUE(writesTo(harness.writes(), fourOperatorEnable).empty());
    EXPECT_EQ(harness.writes()[0],
              (Write{firstHalf(feedbackConnectionGroup, 7), outputA | outputB}));
    EXPECT_EQ(harness.writes()[1],
              (Write{secondHalf(feedbackConnectionGroup, 7), outputA | outputB}));
}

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
        // Channel 2 owns bit 2 of 0x104. The register starts as 0x3B, with that bit clear and the
        // other five set, so 0x3F proves the bit was set and 0x3B proves the other pairs were left
        // as they were.
        player().registers[fourOperatorEnable] = 0x3F & ~(1 << 2);
        program(2, 1);
        const uint8_t fourOp = player().registers[fourOperatorEnable];
        EXPECT_EQ(fourOp, c.fourOperator ? 0x3F : 0x3B) << int(c.algorithm);
        const uint8_t first = player().registers[firstHalf(feedbackConnectionGroup, 2)];
        const uint8_t second = player().registers[secondHalf(feedbackConnectionGroup, 2)];
        EXPECT_EQ(first & opl3::connectionBit, c.firstConnection) << int(c.algorithm);
        EXPECT_EQ(second & opl3::connectionBit, c.secondConnection) << int(c.algorithm);
    }
}

TEST_F(Programming, TwoOperatorVoicesSilenceTheFirstHalf) {
    load({simpleInstrument(1, 0)});
    program(2, 1);
    // Operators 2 and 3 are the first half's.
    for (const int op : {2, 3}) {
        // Takes the final value written to the register, since that is what the chip is left with.
        // There must be at least one write: back() on an empty list is undefined.
        const auto last = [&](uint16_t group) {
            return writesTo(harness.writes(), operatorOf(group, 2, op)).back().value;
        };
        EXPECT_EQ(last(operatorFlagsGroup), 0x00);
        EXPECT_EQ(last(operatorLevelGroup), opl3::maxAttenuation);
        EXPECT_EQ(last(attackDecayGroup), 0x00);
        EXPECT_EQ(last(sustainReleaseGroup), 0xF0);
        EXPECT_EQ(last(waveformGroup), 0x00);
    }
}

// Level bytes hold attenuation in the low six bits, so scaling goes through amplitude: 63 - 10 =
// 53, 53 * 32 / 64 = 26 in integer division, and 63 - 26 = 37. With the top bits 0x80 kept, the
// carriers get 0xA5 while the modulators stay at 0x8A.
TEST_F(Programming, ScalesOnlyCarriersByInstrumentVolume) {
    Instrument instrument = simpleInstrument(1, 3);  // carriers: operators 0 and 3
    instrument.volume = 32;
    for (Operator& op : instrument.operators)
        op.level = 0x80 | 0x0A;  // amplitude 53
    load({instrument});
    program(0, 1);
    const uint8_t carrier = 0x80 | (63 - 53 * 32 / 64);
    EXPECT_EQ(player().registers[operatorOf(operatorLevelGroup, 0, 0)], carrier);
    EXPECT_EQ(player().registers[operatorOf(operatorLevelGroup, 0, 1)], 0x8A);
    EXPECT_EQ(player().registers[operatorOf(operatorLevelGroup, 0, 2)], 0x8A);
    EXPECT_EQ(player().registers[operatorOf(operatorLevelGroup, 0, 3)], carrier);
}

TEST_F(Programming, MasksNeitherVolumeNorFeedback) {
    Instrument instrument = simpleInstrument(1, 0);
    instrument.volume = 200;         // 63 * 200 / 64 = 196: six bits of 196 ^ 63 reach the chip
    instrument.secondFeedback = 12;  // sets bit 4 (output A) as well
    instrument.secondPanning = 3;    // no outputs of its own
    load({instrument});
    program(0, 1);
    // 196 ^ 63 is 251, whose low six bits are 59, so the expected byte is 0x40 | 59 = 0x7B. The
    // excess volume wraps within the level field and leaves the two bits above it unchanged.
    EXPECT_EQ(player().registers[operatorOf(operatorLevelGroup, 0, 0)], 0x40 | ((196 ^ 63) & 63));
    EXPECT_EQ(player().registers[secondHalf(feedbackConnectionGroup, 0)], 12 << feedbackShift);
}

// Volume is tracked even when there is no voice to apply it to. Starting from 9 makes the change
// visible, and the request for 200 ends up stored as 64.
TEST_F(Programming, WithoutAnInstrumentNothingIsWritten) {
    load({});
    player().channels[1].volume = 9;
    player().programInstrument(1);
    player().setChannelVolume(1, 200);
    EXPECT_TRUE(harness.writes().empty());
    EXPECT_EQ(player().channels[1].volume, 64);
}

TEST_F(Programming, ChannelVolumeRewritesCarriersFromTheStoredImage) {
    Instrument instrument = simpleInstrument(1, 5);  // carriers 0, 2, 3
    for (Operator& op : instrument.operators)
        op.level = 0x40 | 0x03;  // amplitude 60
    load({instrument, [] {
              Instrument none;
              none.number = 2;
              none.algorithm = 7;
              return none;
          }()});
    program(3, 1);
    harness.clearWrites();
    player().setChannelVolume(3, 0);
    // One write per carrier; the modulator, operator 1, is not touched. At volume 0 the amplitude
    // is 0, so the attenuation is the full 63 with the top bits kept.
    ASSERT_EQ(harness.writes().size(), 3u);
    for (const Write& write : harness.writes())
        EXPECT_EQ(write.value, 0x40 | 63);

    // A level set for a carrier by an instrument riff is replaced by the next volume change.
    player().setOperatorLevel(3, 0, 63);
    // The level argument is an amplitude: 63 becomes attenuation 0, leaving only the top bits
    // 0x40.
    EXPECT_EQ(player().registers[operatorOf(operatorLevelGroup, 3, 0)], 0x40);
    harness.clearWrites();
    player().setChannelVolume(3, 32);
    // Shows which level the scaling starts from. The instrument's amplitude 60 gives 60 * 32 / 64
    // = 30 and attenuation 33, byte 0x61; starting from the 63 just set would give 31, attenuation
    // 32 and byte 0x60.
    EXPECT_EQ(player().registers[operatorOf(operatorLevelGroup, 3, 0)], 0x40 | (63 - 60 * 32 / 64));
    EXPECT_EQ(harness.writes()[0].reg, operatorOf(operatorLevelGroup, 3, 0));

    // An instrument without a chip voice has no carriers.
    player().channels[3].instrument = &player().instruments[1];
    harness.clearWrites();
    player().setChannelVolume(3, 10);
    EXPECT_TRUE(harness.writes().empty());
    EXPECT_EQ(player().channels[3].volume, 10);
}

// Feedback 9 is cut to three bits, giving 1, and the old byte 0xFF contributes only 0x31: the
// outputs and the connection bit survive, bits 6 and 7 do not. The call with 2 as its second
// argument logs nothing. Multiplier 0xFE is cut to 0x0E, and the upper half of the flags byte
// stays 0x20.
TEST_F(Programming, FeedbackAndMultiplierChangesKeepTheOtherBits) {
    load({simpleInstrument(1, 6)});
    program(6, 1);
    player().registers[firstHalf(feedbackConnectionGroup, 6)] = 0xFF;
    harness.clearWrites();
    player().setChannelFeedback(6, 1, 9);
    player().setChannelFeedback(6, 2, 5);
    player().setOperatorMultiplier(6, 2, 0xFE);
    EXPECT_EQ(harness.writes(),
              (std::vector<Write>{
                  {firstHalf(feedbackConnectionGroup, 6), 0x31 | (1 << feedbackShift)},
                  {operatorOf(operatorFlagsGroup, 6, 2), static_cast<uint8_t>(0x20 | 0x0E)}}));
}

// The layout tables against the chip's own map: chip channel k of a bank has its modulator at
// 8 * (k / 3) + k % 3 and its carrier three above; operators 0 and 1 are the second half's
// carrier and modulator, 2 and 3 the first half's; channels 0..5 are the pairs k + (k + 3) of
// one bank, bank 0's on bits 0..2 of 0x104 and bank 1's on bits 3..5.
TEST(Layout, OperatorsAndPairsSitWhereTheChipHasThem) {
    for (uint8_t c = 0; c < playerChannelCount; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c));
        // Second half first, so that index h matches the operator numbering: operators 2 * h and 2
        // * h + 1 belong to halves[h].
        const uint16_t halves[2] = {secondHalfOffset[c], firstHalfOffset[c]};
        for (int h = 0; h < 2; ++h) {
            const int bank = halves[h] & opl3::secondBank;
            const int k = halves[h] & 0xFF;
            // Stops the test here on a bad entry, as the formula below holds only for channels
            // within a bank.
            ASSERT_LT(k, static_cast<int>(opl3::channelsPerBank));
            // For k = 4 this gives 8 * 1 + 1 = 9 for the modulator, hence 12 for the carrier. The
            // bank bit is carried over unchanged.
            const int modulator = bank | (8 * (k / 3) + k % 3);
            EXPECT_EQ(operatorOffsets[c][2 * h], modulator + 3);
            EXPECT_EQ(operatorOffsets[c][2 * h + 1], modulator);
        }
        if (c < voice::pairedChannels) {
            const int k = firstHalfOffset[c] & 0xFF;
            const int bank = firstHalfOffset[c] & opl3::secondBank;
            EXPECT_LT(k, 3);
            EXPECT_EQ(secondHalfOffset[c], bank | (k + 3));
            // Bank 1 with k = 1 gives bit 3 + 1 = 4, the value 0x10.
            EXPECT_EQ(voice::fourOperatorBit(c), 1 << ((bank != 0 ? 3 : 0) + k));
        } else {
            // The halves of an unpaired channel lie in different banks, whereas a four-operator
            // pair needs both in one bank.
            EXPECT_NE(firstHalfOffset[c] & opl3::secondBank,
                      secondHalfOffset[c] & opl3::secondBank);
        }
    }
}

}  // namespace
