// The page mutes, solos and meters the nine player channels, while the synth masks and measures
// its eighteen chip channels: each player channel sounds through two of them, its two halves.
#ifndef FMTUNE_PLAYBACK_CHANNEL_MAP_H
#define FMTUNE_PLAYBACK_CHANNEL_MAP_H

#include <cstdint>

constexpr unsigned playerChannels = 9;
constexpr unsigned chipChannels = 18;
constexpr uint32_t allChipChannels = (1u << chipChannels) - 1;

// The chip channel (0..17) that a half's register offset (0x000..0x108) addresses.
unsigned chipChannelOfOffset(uint16_t halfOffset);

// Bit c set: chip channel c heard. A player channel is heard when bit p of `audiblePlayers` is
// set; the chip channels no player channel uses stay audible.
uint32_t chipMaskOf(uint16_t audiblePlayers);

// Per player channel, the louder of its two halves' peaks.
void playerPeaksOf(const uint16_t chipPeaks[chipChannels], uint16_t playerPeaks[playerChannels]);

#endif
