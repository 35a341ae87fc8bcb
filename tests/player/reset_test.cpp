/*
 * Checks what TunePlayer::reset writes, rewinds and leaves alone. Loading a tune runs a reset, so
 * the first two tests look at the player right after the load; the later ones call reset
 * themselves, on a player that has ticked and on one without a writer. Register values go to the
 * player's shadow array as well as to the writer callback, and the tests look at both sides.
 */
#include <gtest/gtest.h>

#include "chip/opl3_registers.h"
#include "tests/support/player_harness.h"

using namespace test_tune;

namespace {

Tune oneNoteTune() {
    Tune tune;
    tune.instruments.push_back(simpleInstrument(1));
    tune.orders = {0};
    tune.patterns.push_back({0, Block{{0, {{0, note(1, 4), 1}}}}});
    return tune;
}

TEST(Reset, WritesTheInitialRegisterSetInOrder) {
    PlayerHarness harness;
    harness.load(oneNoteTune());
    const std::vector<Write>& writes = harness.writes();
    ASSERT_EQ(writes.size(), 433u);

    std::vector<Write> expected;
    // The two register banks are swept side by side: 0x020, 0x120, 0x021, 0x121 and so on. That is
    // 0xF5 - 0x20 + 1 = 214 registers per bank, or 428 writes, and the five single writes after
    // them make 433.
    for (uint16_t reg = 0x20; reg <= 0xF5; ++reg) {
        const uint8_t value = reg >= 0x60 && reg <= 0x9F ? 0xFF : 0x00;
        expected.push_back({reg, value});
        expected.push_back({static_cast<uint16_t>(reg + 0x100), value});
    }
    expected.insert(expected.end(),
                    {{0x001, 0x20}, {0x008, 0x00}, {0x0BD, 0x00}, {0x104, 0x00}, {0x105, 0x01}});
    EXPECT_EQ(writes, expected);
    for (void* context : harness.contexts()) {
        EXPECT_EQ(context, &harness);
    }
}

TEST(Reset, LeavesEveryUnwrittenRegisterAtTheLoadFill) {
    PlayerHarness harness;
    harness.load(oneNoteTune());
    const TunePlayer& player = harness.player();
    for (int reg = 0; reg < opl3::registerCount; ++reg) {
        // The sweep covers the same low bytes in both banks, so 0x1BD is written and 0x1F6 keeps
        // the fill. The chip-wide registers need their full number: 0x001 is written, 0x101 is
        // not.
        const int low = reg & 0xFF;
        const bool swept = low >= 0x20 && low <= 0xF5;
        const bool chipWide =
            reg == 0x001 || reg == 0x008 || reg == 0x0BD || reg == 0x104 || reg == 0x105;
        if (swept) {
            EXPECT_EQ(player.registers[reg], low >= 0x60 && low <= 0x9F ? 0xFF : 0x00) << reg;
        } else if (!chipWide) {
            EXPECT_EQ(player.registers[reg], 0xFF) << reg;
        }
    }
    EXPECT_EQ(player.registers[0x001], 0x20);
    EXPECT_EQ(player.registers[0x105], 0x01);
}

TEST(Reset, RewindsTheSongAndClearsChannelsButKeepsEffectsAndRiffFields) {
    PlayerHarness harness;
    harness.load(oneNoteTune());
    TunePlayer& player = harness.player();
    harness.tick(20);
    ChannelState& channel = player.channels[4];
    channel.frequency = 500;
    channel.octave = 5;
    channel.effects.pitchSlide = 7;
    channel.channelRiff.countdown = 3;
    channel.channelRiff.line = 9;
    channel.instrumentRiff.countdown = 2;
    channel.instrumentRiff.speed = 4;
    channel.volume = 33;
    channel.keyFlags = keyedOn;
    player.lineJump = 12;
    player.repeated = true;

    player.reset();
    EXPECT_EQ(player.tickCount, 0u);
    EXPECT_FALSE(player.repeated);
    EXPECT_EQ(player.speedCountdown, 1);
    EXPECT_EQ(player.orderIndex, 0);
    EXPECT_EQ(player.line, 0);
    EXPECT_EQ(player.masterVolume, 64);
    // Reset enters position 0 and records it as bit 0 of the first word, so coming back to that
    // position counts as a repeat.
    EXPECT_EQ(player.ordersSeen[0], 1u);
    EXPECT_EQ(player.ordersSeen[1] | player.ordersSeen[2] | player.ordersSeen[3], 0u);
    EXPECT_EQ(player.patternPosition, player.patterns[0]);
    EXPECT_EQ(channel.volume, 0);
    EXPECT_EQ(channel.keyFlags, 0);
    EXPECT_EQ(channel.instrument, nullptr);
    EXPECT_EQ(channel.channelRiff.countdown, 0);
    EXPECT_EQ(channel.instrumentRiff.countdown, 0);
    // Untouched by reset.
    EXPECT_EQ(channel.frequency, 500);
    EXPECT_EQ(channel.octave, 5);
    EXPECT_EQ(channel.effects.pitchSlide, 7);
    EXPECT_EQ(channel.channelRiff.line, 9);
    EXPECT_EQ(channel.instrumentRiff.speed, 4);
    EXPECT_EQ(player.lineJump, 12);
    EXPECT_TRUE(player.ready);
    EXPECT_EQ(player.speed, 6);
}

TEST(Reset, OnAPlayerWithoutWriterFollowsTheShadowAndCallsNothing) {
    auto player = std::make_unique<TunePlayer>();
    player->reset();
    EXPECT_EQ(player->registers[0x060], 0xFF);
    EXPECT_EQ(player->registers[0x105], 0x01);
    // Load is what fills the shadow with 0xFF, and reset does not write this register, so it still
    // has its initial 0.
    EXPECT_EQ(player->registers[0x000], 0x00);

    // A rejected first load leaves the player without a writer too.
    std::vector<uint8_t> image = encodeTune(oneNoteTune());
    image[16] = 0x20;
    player->load(image.data(), &PlayerHarness::record, nullptr);
    EXPECT_EQ(player->writeRegister, nullptr);
    // With a null writer, reset has to update the shadow without calling out, and tick returns
    // false because no tune is ready.
    player->reset();
    EXPECT_FALSE(player->tick());
}

}  // namespace
