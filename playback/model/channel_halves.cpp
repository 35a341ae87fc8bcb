/*
 * Translates between player channels and chip channels through the tables firstHalfOffset and
 * secondHalfOffset. Masks go from player bits to chip bits, while peaks come back the other way.
 * Stems use the same mask, here as the set of chip channels that makes up a part.
 */
#include "playback/model/channel_halves.h"

#include <algorithm>

#include "voice/opl3_layout.h"

// The low four bits pick a channel within a bank of nine, and 0x100 adds the second bank: 0x105
// gives 5 + 9 = 14.
unsigned chipChannelOfHalf(uint16_t halfOffset) {
    return static_cast<unsigned>(halfOffset & 0x0F) + ((halfOffset & 0x100) != 0 ? 9u : 0u);
}

uint32_t chipChannelMask(uint16_t audiblePlayers) {
    uint32_t mask = opl3::allChannels;
    for (unsigned p = 0; p < playerChannelCount; ++p) {
        if ((audiblePlayers & (1u << p)) == 0) {
            mask &= ~(1u << chipChannelOfHalf(firstHalfOffset[p]));
            mask &= ~(1u << chipChannelOfHalf(secondHalfOffset[p]));
        }
    }
    return mask;
}

void splitSynthStems(Opl3Synth& synth, const uint16_t* players, unsigned count) {
    uint32_t parts[playerChannelCount];
    // Sets past the ninth are dropped, as parts has no room for them.
    count = std::min(count, unsigned{playerChannelCount});
    for (unsigned k = 0; k < count; ++k) {
        parts[k] = chipChannelMask(players[k]);
    }
    synth.splitParts(parts, count);
}

void generateWithStems(Opl3Synth& synth, float* mix, float* const* stems, size_t at,
                       size_t frames) {
    if (stems == nullptr || synth.partCount() == 0) {
        synth.generate(mix + 2 * at, frames);
        return;
    }
    float* stemsAt[playerChannelCount];
    for (unsigned k = 0; k < synth.partCount(); ++k) {
        // Stereo takes two floats a frame, so at = 100 starts at float 200.
        stemsAt[k] = stems[k] + 2 * at;
    }
    synth.generate(mix + 2 * at, stemsAt, frames);
}

void playerChannelPeaks(const uint16_t chipPeaks[opl3::channelCount],
                        uint16_t playerPeaks[playerChannelCount]) {
    for (unsigned p = 0; p < playerChannelCount; ++p) {
        playerPeaks[p] = std::max(chipPeaks[chipChannelOfHalf(firstHalfOffset[p])],
                                  chipPeaks[chipChannelOfHalf(secondHalfOffset[p])]);
    }
}
