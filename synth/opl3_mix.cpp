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

// Sums the block's frames eight at a time (the up to seven frames past its end are spare room,
// never read back). A slot's output lies in -4085..4084, so eight of them add up without leaving
// 16 bits, and so do any number of quiet ones (the first `quiet` terms: silent slots, whose
// outputs are 0 or -1): only their partial sums are widened.
template <unsigned blocks>
void sumBlocks(const int16_t* const* terms, unsigned count, const int16_t* const* quiet,
               unsigned quietCount, int32_t* sum) {
    constexpr unsigned group = 8;
    synth::WideLanes total[blocks] = {};
    // Up to eight loud terms from `first`, and the quiet ones with the first eight.
    const auto add = [&](unsigned first, const int16_t* const* with, unsigned withCount) {
        Lanes part[blocks] = {};
        for (unsigned j = 0; j < withCount; ++j) {
            const int16_t* term = with[j];
            for (unsigned b = 0; b < blocks; ++b) {
                part[b] += lanesAt(term + b * lanes);
            }
        }
        for (unsigned k = first; k < std::min(count, first + group); ++k) {
            const int16_t* term = terms[k];
            for (unsigned b = 0; b < blocks; ++b) {
                part[b] += lanesAt(term + b * lanes);
            }
        }
        for (unsigned b = 0; b < blocks; ++b) {
            total[b] += __builtin_convertvector(part[b], synth::WideLanes);
        }
    };
    add(0, quiet, quietCount);
    for (unsigned first = group; first < count; first += group) {
        add(first, nullptr, 0);
    }
    std::memcpy(sum, total, sizeof total);
}

// The loud terms and the quiet ones (see sumBlocks), each from frame 0 of the block.
struct Terms {
    const int16_t* const* loud;
    unsigned loudCount;
    const int16_t* const* quiet;
    unsigned quietCount;
};

// Frames [at, at + n) of the terms.
void sumTerms(const Terms& terms, unsigned at, unsigned n, int32_t* sum) {
    if (n > 8) {
        // Pieces of up to 64 frames, eight at a time.
        const unsigned piece = n > 56 ? 64 : synth::lanes;
        for (unsigned from = 0; from < n; from += piece) {
            const int16_t* loud[4 * opl3::channelCount];
            const int16_t* quiet[4 * opl3::channelCount];
            for (unsigned k = 0; k < terms.loudCount; ++k) {
                loud[k] = terms.loud[k] + at + from;
            }
            for (unsigned k = 0; k < terms.quietCount; ++k) {
                quiet[k] = terms.quiet[k] + at + from;
            }
            if (piece == 64 && n - from > 56) {
                sumBlocks<8>(loud, terms.loudCount, quiet, terms.quietCount, sum + from);
            } else {
                for (unsigned f = 0; f < std::min(piece, n - from); f += synth::lanes) {
                    const int16_t* loudHere[4 * opl3::channelCount];
                    const int16_t* quietHere[4 * opl3::channelCount];
                    for (unsigned k = 0; k < terms.loudCount; ++k) {
                        loudHere[k] = loud[k] + f;
                    }
                    for (unsigned k = 0; k < terms.quietCount; ++k) {
                        quietHere[k] = quiet[k] + f;
                    }
                    sumBlocks<1>(loudHere, terms.loudCount, quietHere, terms.quietCount,
                                 sum + from + f);
                }
            }
        }
        return;
    }
    for (unsigned f = 0; f < n; ++f) {
        int32_t total = 0;
        for (unsigned k = 0; k < terms.loudCount; ++k) {
            total += terms.loud[k][at + f];
        }
        for (unsigned k = 0; k < terms.quietCount; ++k) {
            total += terms.quiet[k][at + f];
        }
        sum[f] = total;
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

// Four 16-bit samples, each in the upper half of a 32-bit lane, as floats: an arithmetic shift
// takes them down, sign and all.
inline void putFour(Lanes doubled, float* out) {
    synth::Sums wide;
    std::memcpy(&wide, &doubled, sizeof wide);
    const Floats v = __builtin_convertvector(wide >> 16, Floats) * (1.0f / 32768);
    std::memcpy(out, &v, sizeof v);
}

inline void putEight(Lanes left, Lanes right, float* out) {
    const Lanes first = __builtin_shufflevector(left, right, 0, 8, 1, 9, 2, 10, 3, 11);
    const Lanes second = __builtin_shufflevector(left, right, 4, 12, 5, 13, 6, 14, 7, 15);
    putFour(__builtin_shufflevector(first, first, 0, 0, 1, 1, 2, 2, 3, 3), out);
    putFour(__builtin_shufflevector(first, first, 4, 4, 5, 5, 6, 6, 7, 7), out + 4);
    putFour(__builtin_shufflevector(second, second, 0, 0, 1, 1, 2, 2, 3, 3), out + 8);
    putFour(__builtin_shufflevector(second, second, 4, 4, 5, 5, 6, 6, 7, 7), out + 12);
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
// give nothing but 0 are left out. Each side's terms (the loud ones from the front of its array,
// the quiet from the back), and the right terms of every channel for its part of the pending sum,
// as rows from the block's frame 0, made again when a connection, the mask or what the block's
// outputs are known to be changes.
void Opl3Synth::gatherMixTerms() {
    mix_ = MixTerms{};
    mix_.owner = this;
    mix_.leftQuiet = mixTermsMax;
    mix_.rightQuiet = mixTermsMax;
    for (unsigned c = 0; c < opl3::channelCount; ++c) {
        const Channel& ch = channels_[c];
        const bool heard = ((mask_ >> c) & 1u) != 0;
        for (unsigned k = 0; k < ch.termCount; ++k) {
            const unsigned slot = ch.terms[k];
            const int16_t* out = rows_[slot].out;
            // The frame before the block too, which the late sums read.
            if (blockZero_[slot] && rows_[slot].out[0] == 0) {
                continue;
            }
            const bool loud = blockLoud_[slot];
            if (ch.left && heard) {
                mix_.left[loud ? mix_.leftLoud++ : --mix_.leftQuiet] = out + (slot <= 14 ? 1 : 0);
            }
            if (ch.right) {
                const int16_t* late = out + (slot <= 32 ? 1 : 0);
                if (heard) {
                    mix_.right[loud ? mix_.rightLoud++ : --mix_.rightQuiet] = late;
                }
                mix_.pendingChannel[mix_.pendingCount] = static_cast<uint8_t>(c);
                mix_.pending[mix_.pendingCount++] = late;
            }
        }
    }
    mixTermsFresh_ = true;
}

// Frames [from, from + n) of the block.
void Opl3Synth::mix(unsigned from, unsigned n) {
    if (!mixTermsFresh_ || mix_.owner != this) {
        gatherMixTerms();
    }
    const MixTerms& m = mix_;
    sumTerms(Terms{m.left, m.leftLoud, m.left + m.leftQuiet, mixTermsMax - m.leftQuiet}, from, n,
             leftSum_);
    // Frame f's right output is the sum of frame f - 1.
    rightSum_[0] = previousRight_;
    sumTerms(Terms{m.right, m.rightLoud, m.right + m.rightQuiet, mixTermsMax - m.rightQuiet}, from,
             n, rightSum_ + 1);
    previousRight_ = rightSum_[n];
    int32_t pending[opl3::channelCount] = {};
    for (unsigned k = 0; k < m.pendingCount; ++k) {
        pending[m.pendingChannel[k]] += m.pending[k][from + n - 1];
    }
    for (unsigned c = 0; c < opl3::channelCount; ++c) {
        pendingRight_[c] = static_cast<int16_t>(pending[c]);
    }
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
