/*
 * Translates between player channels and chip channels through the register offsets of each player
 * channel's two halves.
 */
#include "playback/channel_map.h"

#include <algorithm>

#include "voice/opl3_layout.h"

// The low four bits count within a bank and bit 8 adds the second bank's nine: 0x003 gives 3,
// 0x108 gives 8 + 9 = 17.
unsigned chipChannelOfOffset(uint16_t halfOffset) {
    return static_cast<unsigned>(halfOffset & 0x0F) + ((halfOffset & 0x100) != 0 ? 9u : 0u);
}

uint32_t chipMaskOf(uint16_t audiblePlayers) {
    uint32_t mask = allChipChannels;
    for (unsigned p = 0; p < playerChannels; ++p) {
        if ((audiblePlayers & (1u << p)) == 0) {
            mask &= ~(1u << chipChannelOfOffset(firstHalfOffset[p]));
            mask &= ~(1u << chipChannelOfOffset(secondHalfOffset[p]));
        }
    }
    return mask;
}

void playerPeaksOf(const uint16_t chipPeaks[chipChannels], uint16_t playerPeaks[playerChannels]) {
    for (unsigned p = 0; p < playerChannels; ++p) {
        playerPeaks[p] = std::max(chipPeaks[chipChannelOfOffset(firstHalfOffset[p])],
                                  chipPeaks[chipChannelOfOffset(secondHalfOffset[p])]);
    }
}
