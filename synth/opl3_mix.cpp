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
    if (n > 64) {
        // In pieces of up to 64 frames.
        for (unsigned from = 0; from < n; from += 64) {
            const int16_t* shifted[4 * opl3::channelCount];
            for (unsigned k = 0; k < count; ++k) {
                shifted[k] = terms[k] + from;
            }
            sumTerms(shifted, count, std::min(64u, n - from), sum + from);
        }
    } else if (n > 56) {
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

// Eight frames at a time: each side's sums clipped to 16 bits, the two sides interleaved, then
// as 16-bit samples or as floats (the same divided by 32768, which a float holds exactly).
typedef float Floats __attribute__((vector_size(16)));

inline Lanes clippedAt(const int32_t* sums) {
    synth::Sums first;
    synth::Sums second;
    std::memcpy(&first, sums, sizeof first);
    std::memcpy(&second, sums + 4, sizeof second);
    return synth::narrowClipped(first, second);
}

inline void putEight(Lanes left, Lanes right, int16_t* out) {
    const Lanes first = __builtin_shufflevector(left, right, 0, 8, 1, 9, 2, 10, 3, 11);
    const Lanes second = __builtin_shufflevector(left, right, 4, 12, 5, 13, 6, 14, 7, 15);
    std::memcpy(out, &first, sizeof first);
    std::memcpy(out + lanes, &second, sizeof second);
}

typedef int16_t Quarter __attribute__((vector_size(8)));  // four 16-bit lanes

inline void putFour(Quarter samples, float* out) {
    const Floats v =
        __builtin_convertvector(__builtin_convertvector(samples, synth::Sums), Floats) *
        (1.0f / 32768);
    std::memcpy(out, &v, sizeof v);
}

inline void putEight(Lanes left, Lanes right, float* out) {
    const Lanes first = __builtin_shufflevector(left, right, 0, 8, 1, 9, 2, 10, 3, 11);
    const Lanes second = __builtin_shufflevector(left, right, 4, 12, 5, 13, 6, 14, 7, 15);
    putFour(__builtin_shufflevector(first, first, 0, 1, 2, 3), out);
    putFour(__builtin_shufflevector(first, first, 4, 5, 6, 7), out + 4);
    putFour(__builtin_shufflevector(second, second, 0, 1, 2, 3), out + 8);
    putFour(__builtin_shufflevector(second, second, 4, 5, 6, 7), out + 12);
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

// n frames of silence. Eight samples a store (a libc memset of this size goes a byte at a time
// in instruction counts, whatever it costs in time).
template <typename Sample>
void putSilence(unsigned n, Sample* out) {
    constexpr unsigned perStore = sizeof(Lanes) / sizeof(Sample);
    const Lanes zero = {};
    unsigned i = 0;
    for (; i + perStore <= 2 * n; i += perStore) {
        std::memcpy(out + i, &zero, sizeof zero);
    }
    for (; i < 2 * n; ++i) {
        out[i] = 0;
    }
}

template <typename Sample>
void putFrames(const int32_t* left, const int32_t* right, unsigned n, Sample* out) {
    unsigned f = 0;
    for (; f + lanes <= n; f += lanes) {
        putEight(clippedAt(left + f), clippedAt(right + f), out + 2 * f);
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
        if (chipAtRest_ && previousRight_ == 0) {
            // Nothing but zeros, on both sides.
            putSilence(n, interleavedStereo);
            std::memset(pendingRight_, 0, sizeof pendingRight_);
            handedOut_ += n;
            interleavedStereo += 2 * n;
            frames -= n;
            continue;
        }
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
