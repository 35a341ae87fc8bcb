/*
 * Checks how the player reads a tune image into its tables: header, instrument slots, order list,
 * patterns and riffs. Most tests describe a tune, let encodeTune() or the harness turn it into
 * bytes, load it and look at the tables; a few alter the bytes by hand to reach values the builder
 * does not give. The index rules are the thread through them: instruments and riff channels count
 * from 1 in the tune and from 0 in the player, while pattern and riff numbers are used as they
 * are.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>

#include "tests/support/player_harness.h"

using namespace test_tune;

namespace {

// One order and one pattern, with no instruments or riffs. The image then ends with the riff
// list's terminator, which the terminator test relies on when it replaces the last byte.
Tune minimalTune() {
    Tune tune;
    tune.orders = {0};
    tune.patterns.push_back({0, Block{{0, {{0}}}}});
    return tune;
}

TEST(Load, RejectsAnotherVersionWithoutTouchingThePlayer) {
    std::vector<uint8_t> image = encodeTune(minimalTune());
    // The version follows the first 16 bytes; the player takes 0x21. The refusal has to come
    // before anything is stored, hence the checks for null pointers and zero registers below.
    image[16] = 0x20;
    PlayerHarness harness;
    harness.loadImage(image);
    const TunePlayer& player = harness.player();
    EXPECT_FALSE(player.ready);
    EXPECT_EQ(player.tickRate, -1);
    EXPECT_TRUE(harness.writes().empty());
    EXPECT_EQ(player.writeRegister, nullptr);
    EXPECT_EQ(player.orderList, nullptr);
    for (uint8_t reg : player.registers)
        EXPECT_EQ(reg, 0);
}

// A flags byte and rate field with the speed and tick rate they should give. The rate is written
// into the image only when flag 0x20 is set; otherwise it is just part of the case's name.
struct HeaderCase {
    uint8_t flags;
    uint16_t rate;
    int speed;
    int tickRate;
};

// Printed as bytes a case would show its padding, different in each build.
void PrintTo(const HeaderCase& c, std::ostream* out) {
    *out << "flags " << int(c.flags) << " rate " << c.rate;
}

class LoadHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(LoadHeader, DerivesSpeedAndTickRate) {
    const HeaderCase& c = GetParam();
    Tune tune = minimalTune();
    tune.description = "desc";
    std::vector<uint8_t> image = encodeTune(tune);
    // Rewrite the header by hand so that any flags byte can be tried.
    std::vector<uint8_t> header(image.begin(), image.begin() + 16);
    header.push_back(0x21);
    header.push_back(c.flags);
    if (c.flags & 0x20) {
        header.push_back(static_cast<uint8_t>(c.rate & 0xFF));
        header.push_back(static_cast<uint8_t>(c.rate >> 8));
    }
    // The 18 is 16 bytes, the version and the flags. Copying from behind the builder's rate field
    // lets the description follow directly on whichever header was written above, with or without
    // a rate.
    const size_t descriptionAt = 18 + 2;  // the builder wrote a rate field
    header.insert(header.end(), image.begin() + descriptionAt, image.end());
    PlayerHarness harness;
    harness.loadImage(header);
    EXPECT_TRUE(harness.player().ready);
    EXPECT_EQ(harness.player().speed, c.speed);
    EXPECT_EQ(harness.player().tickRate, c.tickRate);
    EXPECT_EQ(harness.player().orderCount, 1);  // the description was found where it starts
}

// The low five bits of the flags are the speed: 0x9F gives 31. Flag 0x40 gives 18 ticks whatever
// the rate. Otherwise the rate field times 2/5, rounded down, is used: 131 gives 52 and 2 gives 0.
// Without a field it is 50.
INSTANTIATE_TEST_SUITE_P(Flags, LoadHeader,
                         ::testing::Values(HeaderCase{0x26, 131, 6, 52}, HeaderCase{0x06, 0, 6, 50},
                                           HeaderCase{0x66, 131, 6, 18}, HeaderCase{0x46, 0, 6, 18},
                                           HeaderCase{0x00, 0, 0, 50}, HeaderCase{0x9F, 0, 31, 50},
                                           HeaderCase{0x21, 125, 1, 50},
                                           HeaderCase{0x21, 16383, 1, 6553},
                                           HeaderCase{0x21, 2, 1, 0},
                                           // Fields above 16383 are worked out exactly.
                                           HeaderCase{0x21, 16384, 1, 6553},
                                           HeaderCase{0x21, 65535, 1, 26214}),
                         [](const ::testing::TestParamInfo<HeaderCase>& testInfo) {
                             // The pair of flags and rate makes the name, so each pair can be
                             // listed once.
                             return "flags" + std::to_string(testInfo.param.flags) + "rate" +
                                    std::to_string(testInfo.param.rate);
                         });

TEST(Load, AnInstrumentWithoutVoiceChangesOnlyAlgorithmPanningAndRiff) {
    Tune tune = minimalTune();
    Instrument full = simpleInstrument(5, 4);
    full.secondFeedback = 3;
    full.firstFeedback = 6;
    full.detune = 9;
    full.riffSpeed = 2;
    full.volume = 40;
    full.hasRiff = true;
    full.riff = Block{{0, {{1}}}};
    Instrument silent;
    silent.number = 5;
    silent.algorithm = 7;
    silent.secondPanning = 2;
    silent.firstPanning = 1;
    // Both records carry number 5 and are read in this order, so the second lands on a slot the
    // first has filled. What it does not carry must keep the first one's values.
    tune.instruments = {full, silent};
    PlayerHarness harness;
    harness.load(tune);
    const InstrumentSlot& slot = harness.player().instruments[4];
    EXPECT_EQ(slot.algorithm, 7);
    EXPECT_EQ(slot.panning[0], 2);
    EXPECT_EQ(slot.panning[1], 1);
    // The riff is the exception to keeping: a record without one clears the pointer, so the
    // earlier riff cannot start under the new record.
    EXPECT_EQ(slot.riff, nullptr);
    EXPECT_EQ(slot.feedback[0], 3);
    EXPECT_EQ(slot.feedback[1], 6);
    EXPECT_EQ(slot.detune, 9);
    EXPECT_EQ(slot.riffSpeed, 2);
    EXPECT_EQ(slot.volume, 40);
    EXPECT_EQ(slot.operators[3][4], 3);
}

TEST(Load, CopiesInstrumentRecordsIntoTheirSlots) {
    Tune tune = minimalTune();
    Instrument one = simpleInstrument(1, 6);
    one.secondPanning = 1;
    one.firstPanning = 3;
    one.secondFeedback = 0xA;
    one.firstFeedback = 0x5;
    one.detune = 15;
    one.riffSpeed = 7;
    one.volume = 200;
    one.hasRiff = true;
    one.riff = Block{{3, {{2, note(4, 2)}}}};
    // Instrument 3 comes first in the list, so the checks fail if slots are filled by place in the
    // list and not by number.
    tune.instruments = {simpleInstrument(3), one};
    PlayerHarness harness;
    harness.load(tune);
    const TunePlayer& player = harness.player();
    const InstrumentSlot& slot = player.instruments[0];
    EXPECT_EQ(slot.algorithm, 6);
    // Index 0 is the second half and index 1 the first, for panning as for feedback.
    EXPECT_EQ(slot.panning[0], 1);
    EXPECT_EQ(slot.panning[1], 3);
    EXPECT_EQ(slot.feedback[0], 0xA);
    EXPECT_EQ(slot.feedback[1], 0x5);
    EXPECT_EQ(slot.detune, 15);
    EXPECT_EQ(slot.riffSpeed, 7);
    EXPECT_EQ(slot.volume, 200);
    ASSERT_NE(slot.riff, nullptr);
    EXPECT_EQ(slot.riff[0], 0x83);  // line 3, the riff's last record
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(slot.operators[i][0], 0x21 + i);
        EXPECT_EQ(slot.operators[i][2], 0xF1 + i);
    }
    // Instrument 2 is not in the tune: its slot stays as constructed.
    const InstrumentSlot& missing = player.instruments[1];
    EXPECT_EQ(missing.algorithm, 0);
    EXPECT_EQ(missing.riff, nullptr);
    EXPECT_EQ(missing.volume, 0);
    EXPECT_EQ(player.instruments[2].operators[0][0], 0x21);
}

TEST(Load, IndexesOrderListPatternsAndRiffs) {
    Tune tune = minimalTune();
    // The middle entry, 0x80, is no pattern number used here, yet it is counted and kept in the
    // list unchanged.
    tune.orders = {3, 0x80, 7};
    tune.patterns = {{3, Block{{1, {{0}}}}}, {7, Block{{2, {{0}}}}}, {3, Block{{5, {{0}}}}}};
    tune.riffs = {{3, 7, Block{{0, {{0}}}}}, {9, 9, Block{{4, {{0}}}}}};
    PlayerHarness harness;
    harness.load(tune);
    const TunePlayer& player = harness.player();
    EXPECT_EQ(player.orderCount, 3);
    EXPECT_EQ(player.orderList[1], 0x80);
    ASSERT_NE(player.patterns[3], nullptr);
    // The block's first byte is its line with bit 7 set on the last record: 0x80 + 5. A value of
    // 0x81 would mean the earlier block for pattern 3 had won.
    EXPECT_EQ(player.patterns[3][0], 0x85);  // the later block for pattern 3
    EXPECT_EQ(player.patterns[7][0], 0x82);
    EXPECT_EQ(player.patterns[0], nullptr);
    // Riff 3 of channel 7 is at [3][6]: the riff number is the index, the channel number is one
    // less.
    EXPECT_EQ(player.riffs[3][6][0], 0x80);
    EXPECT_EQ(player.riffs[9][8][0], 0x84);
    // Loading also sets the starting point, the pattern named by the first order.
    EXPECT_EQ(player.patternPosition, player.patterns[3]);
}

TEST(Load, StopsTheRiffListAtAnyEndingIdentity) {
    // In 0xA1 the high nibble is above 9, in 0x3A the low one, in 0xFF both. Any of these ends the
    // list, since neither part can then be a riff or channel digit.
    for (const uint8_t terminator : std::initializer_list<uint8_t>{0xA1, 0x3A, 0xFF}) {
        Tune tune = minimalTune();
        std::vector<uint8_t> image = encodeTune(tune);
        image.pop_back();  // the riff list's terminator
        image.push_back(terminator);
        // A block after the terminator must not be indexed.
        image.insert(image.end(), {0x11, 0x02, 0x00, 0x80, 0x80});
        PlayerHarness harness;
        harness.loadImage(image);
        // The block added after the terminator has identity 0x11, riff 1 of channel 1, so an
        // overrun would fill an entry in this row.
        for (int c = 0; c < TunePlayer::riffChannels; ++c)
            EXPECT_EQ(harness.player().riffs[1][c], nullptr);
    }
}

// Records the format allows but the player has no room for are read past and dropped.
TEST(Load, SkipsInstrumentNumbersAbove127AndRiffChannelZero) {
    Tune tune = minimalTune();
    // The riff makes the dropped record longer. If its bytes were not stepped over exactly,
    // instrument 2 and the riffs behind it would be read from the wrong place.
    Instrument outside = simpleInstrument(200);
    outside.hasRiff = true;
    outside.riff = Block{{0, {{0}}}};
    tune.instruments = {outside, simpleInstrument(2)};
    tune.riffs = {{4, 0, Block{{0, {{0}}}}}, {4, 1, Block{{6, {{0}}}}}};
    PlayerHarness harness;
    harness.load(tune);
    const TunePlayer& player = harness.player();
    EXPECT_TRUE(player.ready);
    EXPECT_EQ(player.instruments[1].operators[0][0], 0x21);
    // 126 is the slot of instrument 127, the highest with room, and must not pick up the riff of
    // number 200.
    EXPECT_EQ(player.instruments[126].riff, nullptr);
    ASSERT_NE(player.riffs[4][0], nullptr);
    EXPECT_EQ(player.riffs[4][0][0], 0x86);
}

TEST(Load, AReloadKeepsSlotsTheNewTuneDoesNotDefine) {
    Tune first = minimalTune();
    first.instruments = {simpleInstrument(1), simpleInstrument(2)};
    Tune second = minimalTune();
    Instrument replaced = simpleInstrument(2);
    replaced.volume = 17;
    second.instruments = {replaced};
    second.speed = 3;
    PlayerHarness harness;
    harness.load(first);
    const std::vector<uint8_t> firstImage = harness.image();
    std::vector<uint8_t> secondImage = encodeTune(second);
    // Loads into the same player a second time. Only instrument 2 is in the new tune, so
    // instrument 1 keeps its volume of 64 from the first.
    harness.player().load(secondImage.data(), &PlayerHarness::record, &harness);
    EXPECT_EQ(harness.player().instruments[0].volume, 64);
    EXPECT_EQ(harness.player().instruments[1].volume, 17);
    EXPECT_EQ(harness.player().speed, 3);

    // A rejected reload leaves the previous tables and writer in place.
    secondImage[16] = 0;
    // The null writer is passed on purpose: finding the old one still in place shows that a
    // refused load stores no writer. Only ready and the tick rate change, to false and -1.
    harness.player().load(secondImage.data(), nullptr, nullptr);
    EXPECT_FALSE(harness.player().ready);
    EXPECT_EQ(harness.player().tickRate, -1);
    EXPECT_EQ(harness.player().writeRegister, &PlayerHarness::record);
    EXPECT_EQ(harness.player().speed, 3);
}

}  // namespace
