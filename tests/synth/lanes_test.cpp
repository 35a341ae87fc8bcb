// The lanes' narrowing has a path per processor: one saturating pack with SSE2 or WebAssembly,
// a clamp and a shuffle elsewhere. Each must clip exactly as the chip clips its sums. So must
// the self-modulated slots' multiply be their shift, on each path, and the turn of eight rows into
// eight columns lose nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "synth/opl3_lanes.h"

namespace {

// Around both ends of 16 bits and far past them, and some of everything between.
TEST(Lanes, NarrowingClipsEveryLaneAsTheChipDoes) {
    std::vector<int32_t> values = {INT32_MIN, -65536, -32769, -32768, -32767, -1,    0,
                                   1,         4084,   32766,  32767,  32768,  65535, INT32_MAX};
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        values.push_back(static_cast<int32_t>(random()) >> (random() % 24));
    }
    while (values.size() % 8 != 0) {
        values.push_back(0);
    }
    for (size_t at = 0; at < values.size(); at += 8) {
        const synth::Sums first = {values[at], values[at + 1], values[at + 2], values[at + 3]};
        const synth::Sums second = {values[at + 4], values[at + 5], values[at + 6], values[at + 7]};
        const synth::Lanes packed = synth::narrowClipped(first, second);
        const synth::Lanes shuffled = synth::narrowClippedByShuffle(first, second);
        for (unsigned k = 0; k < 8; ++k) {
            const auto clipped = static_cast<int16_t>(std::clamp(values[at + k], -32768, 32767));
            EXPECT_EQ(packed[k], clipped) << values[at + k];
            EXPECT_EQ(shuffled[k], clipped) << values[at + k];
        }
    }
}

// A self-modulated slot's modulation is the sum of its last two outputs (each -4085..4084)
// shifted down by 9 - feedback; the lanes take it as the high half of the sum times
// 2^(feedback + 7). Every sum, every feedback.
TEST(Lanes, TheMultiplysHighHalfIsTheFeedbacksShift) {
    for (int32_t feedback = 1; feedback <= 7; ++feedback) {
        const auto scale = static_cast<int16_t>(1 << (feedback + 7));
        for (int32_t sum = -8170; sum <= 8168; sum += 8) {
            synth::Lanes sums;
            for (unsigned k = 0; k < 8; ++k) {
                sums[k] = static_cast<int16_t>(std::min(sum + static_cast<int32_t>(k), 8168));
            }
            const synth::Lanes scales = {scale, scale, scale, scale, scale, scale, scale, scale};
            const synth::Lanes direct = synth::multiplyHigh(sums, scales);
            const synth::Lanes widened = synth::multiplyHighByWidening(sums, scales);
            for (unsigned k = 0; k < 8; ++k) {
                const int32_t shifted = sums[k] >> (9 - feedback);
                EXPECT_EQ(direct[k], shifted) << sums[k] << " feedback " << feedback;
                EXPECT_EQ(widened[k], shifted) << sums[k] << " feedback " << feedback;
            }
        }
    }
}

TEST(Lanes, TransposingTurnsRowsIntoColumns) {
    synth::Lanes rows[8];
    for (unsigned j = 0; j < 8; ++j) {
        for (unsigned k = 0; k < 8; ++k) {
            rows[j][k] = static_cast<int16_t>(j * 8 + k - 32);
        }
    }
    synth::Lanes columns[8];
    synth::transpose(rows, columns);
    for (unsigned j = 0; j < 8; ++j) {
        for (unsigned k = 0; k < 8; ++k) {
            EXPECT_EQ(columns[k][j], rows[j][k]) << "row " << j << " lane " << k;
        }
    }
}

}  // namespace
