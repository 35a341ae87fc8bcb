/*
 * Checks how the player's channels map to the chip's. Each player channel owns two chip channels,
 * a mask of player channels becomes a mask of chip channels, and the louder of the two gives the
 * player channel's peak.
 */
#include <gtest/gtest.h>

#include "chip/opl3_registers.h"
#include "playback/model/channel_halves.h"

namespace {

TEST(ChannelMap, OffsetsNameChipChannelsOfBothBanks) {
    EXPECT_EQ(chipChannelOfHalf(0x000), 0u);
    // The low part of the offset counts channels within a bank, and 0x100 adds nine.
    EXPECT_EQ(chipChannelOfHalf(0x008), 8u);
    EXPECT_EQ(chipChannelOfHalf(0x100), 9u);
    EXPECT_EQ(chipChannelOfHalf(0x108), 17u);
}

TEST(ChannelMap, EachPlayerChannelOwnsTwoChipChannelsOfItsOwn) {
    uint32_t seen = 0;
    for (unsigned p = 0; p < playerChannelCount; ++p) {
        // Leaving one player channel out of the mask shows its chip channels as the bits that go
        // missing.
        const uint32_t muted =
            opl3::allChannels &
            ~chipChannelMask(static_cast<uint16_t>(allPlayerChannels & ~(1u << p)));
        EXPECT_EQ(__builtin_popcount(muted), 2) << "player channel " << p;
        EXPECT_EQ(muted & seen, 0u) << "player channel " << p;
        seen |= muted;
    }
    EXPECT_EQ(seen, opl3::allChannels);
    EXPECT_EQ(chipChannelMask(allPlayerChannels), opl3::allChannels);
    EXPECT_EQ(chipChannelMask(0), 0u);
}

TEST(ChannelMap, APlayersPeakIsTheLouderHalf) {
    // Player channel 3 sounds on chip channels 9 and 12 (second bank, offsets 0x100 and 0x103).
    uint16_t chip[opl3::channelCount] = {};
    chip[9] = 100;
    chip[12] = 2500;
    chip[4] = 7000;  // player channel 1's second half (offset 0x004)
    uint16_t players[playerChannelCount];
    playerChannelPeaks(chip, players);
    EXPECT_EQ(players[3], 2500);
    EXPECT_EQ(players[1], 7000);
    EXPECT_EQ(players[0], 0);
    EXPECT_EQ(chipChannelMask(static_cast<uint16_t>(allPlayerChannels & ~(1u << 3))),
              opl3::allChannels & ~((1u << 9) | (1u << 12)));
}

}  // namespace
