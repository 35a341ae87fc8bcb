#include "playback/model/channel_halves.h"

#include <algorithm>

#include "voice/opl3_layout.h"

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

void playerChannelPeaks(const uint16_t chipPeaks[opl3::channelCount],
                        uint16_t playerPeaks[playerChannelCount]) {
    for (unsigned p = 0; p < playerChannelCount; ++p) {
        playerPeaks[p] = std::max(chipPeaks[chipChannelOfHalf(firstHalfOffset[p])],
                                  chipPeaks[chipChannelOfHalf(secondHalfOffset[p])]);
    }
}
