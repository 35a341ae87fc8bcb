// The bytes of an accepted tune image that a tick may read: the order list and the data of
// every block. Everything else (header, instrument records, the blocks' numbers and lengths,
// list terminators, bytes after the last block) is load's alone. Flipping those bytes after
// loading must not change what a player does; if it does, a tick read past a block.
#ifndef FMTUNE_TESTS_SUPPORT_TICK_READABLE_H
#define FMTUNE_TESTS_SUPPORT_TICK_READABLE_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "player/tune_image.h"

namespace tick_readable {

// Marks a block's data, `at` being its 16-bit length; returns the offset after the block.
inline size_t markBlock(const uint8_t* data, size_t at, std::vector<bool>& readable) {
    const size_t length = tune_image::readU16(data + at);
    std::fill(readable.begin() + static_cast<long>(at + 2),
              readable.begin() + static_cast<long>(at + 2 + length), true);
    return at + 2 + length;
}

inline size_t skipInstruments(const uint8_t* data, size_t p, std::vector<bool>& readable) {
    using namespace tune_image;
    while (data[p] != instrumentListEnd) {
        p += 2 + data[p + 1];
        const uint8_t voice = data[p++];
        const bool hasVoice = (voice & voiceAlgorithmMask) != noVoiceAlgorithm;
        p += hasVoice ? voiceParameterBytes : noVoiceParameterBytes;
        if ((voice & voiceHasRiff) != 0) {
            p = markBlock(data, p, readable);
        }
    }
    return p + 1;
}

// `data` must be an image the structural check accepts.
inline std::vector<bool> tickReadable(const uint8_t* data, size_t size) {
    using namespace tune_image;
    std::vector<bool> readable(size, false);
    size_t p = rateFieldOffset + ((data[flagsOffset] & flagRateField) != 0 ? 2 : 0);
    p += std::strlen(reinterpret_cast<const char*>(data + p)) + 1;
    p = skipInstruments(data, p, readable);
    std::fill(readable.begin() + static_cast<long>(p + 1),
              readable.begin() + static_cast<long>(p + 1 + data[p]), true);
    p += 1 + data[p];
    while (data[p] < patternNumberLimit) {
        p = markBlock(data, p + 1, readable);
    }
    ++p;
    while ((data[p] >> 4) < riffNumberLimit && (data[p] & 0x0F) <= maxRiffChannel) {
        p = markBlock(data, p + 1, readable);
    }
    return readable;
}

// `image` with every byte a tick may not read flipped.
inline void flipUnreadable(std::vector<uint8_t>& image, const std::vector<bool>& readable) {
    constexpr uint8_t flipMask = 0xFF;
    for (size_t i = 0; i < image.size(); ++i) {
        if (!readable[i]) {
            image[i] = static_cast<uint8_t>(image[i] ^ flipMask);
        }
    }
}

}  // namespace tick_readable

#endif
