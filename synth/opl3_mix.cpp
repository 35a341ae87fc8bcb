// The two sums, taken frame by frame from each slot's outputs where the chip takes them, and
// handed out as the chip's 16-bit output (or the same divided by 32768), interleaved.
#include <algorithm>
#include <cstring>

#include "synth/opl3_lanes.h"
#include "synth/opl3_synth.h"

using synth::Channel;
using synth::Lanes;
using synth::lanes;
using synth::lanesAt;

namespace {

// Sums the chunk's frames eight at a time (the up to seven frames past its end are spare room,
// never read back). A slot's output lies in -4085..4084, so eight of them add up without leaving
// 16 bits: only their partial sums are widened.
template <unsigned blocks>
void sumBlocks(const int16_t* const* terms, unsigned count, int32_t* sum) {
    constexpr unsigned group = 8;
    synth::WideLanes total[blocks] = {};
    for (unsigned first = 0; first < count; first += group) {
        const unsigned last = std::min(count, first + group);
        Lanes part[blocks];
        for (unsigned b = 0; b < blocks; ++b) {
            part[b] = lanesAt(terms[first] + b * lanes);
        }
        for (unsigned k = first + 1; k < last; ++k) {
            const int16_t* term = terms[k];
            for (unsigned b = 0; b < blocks; ++b) {
                part[b] += lanesAt(term + b * lanes);
            }
        }
        for (unsigned b = 0; b < blocks; ++b) {
            total[b] += __builtin_convertvector(part[b], synth::WideLanes);
        }
    }
    std::memcpy(sum, total, sizeof total);
}

void sumTerms(const int16_t* const* terms, unsigned count, unsigned n, int32_t* sum) {
    if (n > 56) {
        sumBlocks<8>(terms, count, sum);
    } else if (n > 8) {
        for (unsigned f = 0; f < n; f += lanes) {
            const int16_t* shifted[4 * opl3::channelCount];
            for (unsigned k = 0; k < count; ++k) {
                shifted[k] = terms[k] + f;
            }
            sumBlocks<1>(shifted, count, sum + f);
        }
    } else {
        for (unsigned f = 0; f < n; ++f) {
            int32_t total = 0;
            for (unsigned k = 0; k < count; ++k) {
                total += terms[k][f];
            }
            sum[f] = total;
        }
    }
}

// Four frames at a time: each sum clipped to 16 bits in 32-bit lanes, left and right side by
// side, then as 16-bit samples or as floats (the same divided by 32768, which a float holds
// exactly).
typedef int32_t Sums __attribute__((vector_size(16)));
typedef float Floats __attribute__((vector_size(16)));
constexpr unsigned sumLanes = sizeof(Sums) / sizeof(int32_t);

inline Sums clipped(Sums v) {
    const Sums lowest = {-32768, -32768, -32768, -32768};
    const Sums highest = {32767, 32767, 32767, 32767};
    const Sums below = v < lowest;
    v = (below & lowest) | (~below & v);
    const Sums above = v > highest;
    return (above & highest) | (~above & v);
}

inline void putFour(Sums left, Sums right, int16_t* out) {
    const Sums first = __builtin_shufflevector(left, right, 0, 4, 1, 5);
    const Sums second = __builtin_shufflevector(left, right, 2, 6, 3, 7);
    Lanes a;
    Lanes b;
    std::memcpy(&a, &first, sizeof a);
    std::memcpy(&b, &second, sizeof b);
    // Each clipped sum is the low half of its 32-bit lane.
    const Lanes samples = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
    std::memcpy(out, &samples, sizeof samples);
}

inline void putFour(Sums left, Sums right, float* out) {
    const Floats scale = {1.0f / 32768, 1.0f / 32768, 1.0f / 32768, 1.0f / 32768};
    const Floats first =
        __builtin_convertvector(__builtin_shufflevector(left, right, 0, 4, 1, 5), Floats) * scale;
    const Floats second =
        __builtin_convertvector(__builtin_shufflevector(left, right, 2, 6, 3, 7), Floats) * scale;
    std::memcpy(out, &first, sizeof first);
    std::memcpy(out + sumLanes, &second, sizeof second);
}

inline int16_t clip(int32_t v) {
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

inline void putOne(int32_t left, int32_t right, int16_t* out) {
    out[0] = clip(left);
    out[1] = clip(right);
}

inline void putOne(int32_t left, int32_t right, float* out) {
    out[0] = static_cast<float>(clip(left)) / 32768.0f;
    out[1] = static_cast<float>(clip(right)) / 32768.0f;
}

template <typename Sample>
void putFrames(const int32_t* left, const int32_t* right, unsigned n, Sample* out) {
    unsigned f = 0;
    for (; f + sumLanes <= n; f += sumLanes) {
        Sums l;
        Sums r;
        std::memcpy(&l, left + f, sizeof l);
        std::memcpy(&r, right + f, sizeof r);
        putFour(clipped(l), clipped(r), out + 2 * f);
    }
    for (; f < n; ++f) {
        putOne(left[f], right[f], out + 2 * f);
    }
}

}  // namespace

// The left sum is taken after slot 14 and the right after slot 32: slots above those reach it
// with the previous frame's output. The right output is then a whole frame behind. Slots that
// give nothing but 0 are left out. Frames [from, from + n) of the block.
void Opl3Synth::mix(unsigned from, unsigned n) {
    constexpr unsigned maxTerms = 4 * opl3::channelCount;
    const int16_t* leftTerms[maxTerms];
    const int16_t* rightTerms[maxTerms];
    unsigned leftCount = 0;
    unsigned rightCount = 0;
    for (unsigned c = 0; c < opl3::channelCount; ++c) {
        const Channel& ch = channels_[c];
        const bool heard = ((mask_ >> c) & 1u) != 0;
        int32_t pending = 0;
        for (unsigned k = 0; k < ch.termCount; ++k) {
            const unsigned slot = ch.terms[k];
            const int16_t* out = rows_[slot].out + from;
            // The frame before the block too, which the late sums read.
            if (blockZero_[slot] && rows_[slot].out[0] == 0) {
                continue;
            }
            if (ch.left && heard) {
                leftTerms[leftCount++] = out + (slot <= 14 ? 1 : 0);
            }
            if (ch.right) {
                const int16_t* late = out + (slot <= 32 ? 1 : 0);
                if (heard) {
                    rightTerms[rightCount++] = late;
                }
                pending += late[n - 1];
            }
        }
        pendingRight_[c] = static_cast<int16_t>(pending);
    }
    sumTerms(leftTerms, leftCount, n, leftSum_);
    // Frame f's right output is the sum of frame f - 1.
    rightSum_[0] = previousRight_;
    sumTerms(rightTerms, rightCount, n, rightSum_ + 1);
    previousRight_ = rightSum_[n];
}

// The meters' peaks: each channel's sum of its terms, eight frames at a time in 16-bit lanes (a
// sum of four outputs stays well inside them). Terms that are 0 all through the block are left
// out, and so is a channel with none left.
void Opl3Synth::trackPeaks(unsigned from, unsigned n) {
    for (unsigned c = 0; c < opl3::channelCount; ++c) {
        const Channel& ch = channels_[c];
        const int16_t* terms[4];
        unsigned count = 0;
        for (unsigned k = 0; k < ch.termCount; ++k) {
            if (!blockZero_[ch.terms[k]]) {
                terms[count++] = rows_[ch.terms[k]].out + 1 + from;
            }
        }
        if (count == 0) {
            continue;
        }
        Lanes most = {};
        unsigned f = 0;
        for (; f + lanes <= n; f += lanes) {
            Lanes sum = lanesAt(terms[0] + f);
            for (unsigned k = 1; k < count; ++k) {
                sum += lanesAt(terms[k] + f);
            }
            const Lanes magnitude = sum < 0 ? -sum : sum;
            most = most > magnitude ? most : magnitude;
        }
        uint16_t peak = peaks_[c];
        for (unsigned k = 0; k < lanes; ++k) {
            peak = std::max(peak, static_cast<uint16_t>(most[k]));
        }
        for (; f < n; ++f) {
            int32_t sum = 0;
            for (unsigned k = 0; k < count; ++k) {
                sum += terms[k][f];
            }
            peak = std::max(peak, static_cast<uint16_t>(sum < 0 ? -sum : sum));
        }
        peaks_[c] = peak;
    }
}

// The next n frames of the block (at most what is left of it) as sums into leftSum_ and
// rightSum_, each output's frame at its index.
void Opl3Synth::handOut(unsigned n) {
    if (chipAtRest_) {
        std::memset(leftSum_, 0, n * sizeof leftSum_[0]);
        rightSum_[0] = previousRight_;
        std::memset(rightSum_ + 1, 0, n * sizeof rightSum_[0]);
        previousRight_ = 0;
        std::memset(pendingRight_, 0, sizeof pendingRight_);
        handedOut_ += n;
        return;
    }
    renderAhead(handedOut_ + n);
    mix(handedOut_, n);
    if (trackingPeaks_) {
        trackPeaks(handedOut_, n);
    }
    handedOut_ += n;
}

template <typename Sample>
void Opl3Synth::generateFrames(Sample* interleavedStereo, size_t frames) {
    while (frames > 0) {
        if (handedOut_ >= blockFrames_) {
            startBlock();
        }
        const auto n = static_cast<unsigned>(std::min<size_t>(frames, blockFrames_ - handedOut_));
        handOut(n);
        putFrames(leftSum_, rightSum_, n, interleavedStereo);
        interleavedStereo += 2 * n;
        frames -= n;
    }
}

void Opl3Synth::generate(int16_t* interleavedStereo, size_t frames) {
    generateFrames(interleavedStereo, frames);
}

void Opl3Synth::generate(float* interleavedStereo, size_t frames) {
    generateFrames(interleavedStereo, frames);
}
