// Mute, solo and meters work on the nine player channels, while the synth masks and measures its
// eighteen chip channels: each player channel sounds through two of them, its two halves (both
// in use for four-operator voices). This is the one place that maps between the two.
#ifndef FMTUNE_PLAYBACK_MODEL_CHANNEL_HALVES_H
#define FMTUNE_PLAYBACK_MODEL_CHANNEL_HALVES_H

#include <cstddef>
#include <cstdint>

#include "chip/opl3_registers.h"
#include "synth/opl3_synth.h"
#include "voice/opl3_layout.h"

constexpr uint16_t allPlayerChannels = (1u << playerChannelCount) - 1;

// The chip channel 0..17 that a half's register offset (0x000..0x008, 0x100..0x108) addresses.
unsigned chipChannelOfHalf(uint16_t halfOffset);

// Bit c set: chip channel c heard, for bit p of `audiblePlayers` set: player channel p heard.
// Chip channels that no player channel owns stay heard.
uint32_t chipChannelMask(uint16_t audiblePlayers);

// The synth's parts for stems of player channels: part k the chip channels of players[k].
void splitSynthStems(Opl3Synth& synth, const uint16_t* players, unsigned count);
// Frames [at, at + frames) of the mix and, with stems, of each stem.
void generateWithStems(Opl3Synth& synth, float* mix, float* const* stems, size_t at, size_t frames);

// Per player channel, the larger of its two halves' peaks.
void playerChannelPeaks(const uint16_t chipPeaks[opl3::channelCount],
                        uint16_t playerPeaks[playerChannelCount]);

#endif
