#include "synth/opl3_mixer.h"

#include <algorithm>
#include <cstring>

#include "synth/opl3_lanes.h"

namespace synth {

namespace {

// Sums the block's frames eight at a time (the up to seven frames past its end are spare room,
// never read back). A slot's output lies in -4085..4084, so eight of them add up without leaving
// 16 bits, and so do any number of quiet ones (the first `quiet` terms: silent slots, whose
// outputs are 0 or -1): only their partial sums are widened.
template <unsigned blocks>
void sumBlocks(const int16_t* const* terms, unsigned count, const int16_t* const* quiet,
               unsigned quietCount, int32_t* sum) {
    constexpr unsigned group = 8;
    WideLanes total[blocks] = {};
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
            total[b] += __builtin_convertvector(part[b], WideLanes);
        }
    };
    add(0, quiet, quietCount);
    for (unsigned first = group; first < count; first += group) {
        add(first, nullptr, 0);
    }
    std::memcpy(sum, total, sizeof total);
}

// The loud terms and the quiet ones (see sumBlocks), each from frame 0 of the block.
struct SideTerms {
    const int16_t* const* loud;
    unsigned loudCount;
    const int16_t* const* quiet;
    unsigned quietCount;
};

// Frames [at, at + n) of the terms.
void sumTerms(const SideTerms& terms, unsigned at, unsigned n, int32_t* sum) {
    if (n > 8) {
        // Pieces of up to 64 frames, eight at a time.
        const unsigned piece = n > 56 ? 64 : lanes;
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
                for (unsigned f = 0; f < std::min(piece, n - from); f += lanes) {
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
    Sums first;
    Sums second;
    std::memcpy(&first, sums, sizeof first);
    std::memcpy(&second, sums + 4, sizeof second);
    return narrowClipped(first, second);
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
    Sums wide;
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
void silentFrames(unsigned n, Sample* out) {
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

// The meters' peaks, and whether they are tracked, carry on.
void Mixer::reset() {
    previousRight_ = 0;
    std::fill(pendingRight_, pendingRight_ + opl3::channelCount, int16_t{0});
    fresh_ = false;
}

void Mixer::gather(const MixInputs& in) {
    terms_ = Terms{};
    terms_.rows = in.rows;
    terms_.leftQuiet = termsMax;
    terms_.rightQuiet = termsMax;
    for (unsigned p = 0; p < partCount_; ++p) {
        PartTerms& part = partTerms_[p];
        part.leftLoud = 0;
        part.rightLoud = 0;
        part.leftQuiet = termsMax;
        part.rightQuiet = termsMax;
    }
    for (unsigned c = 0; c < opl3::channelCount; ++c) {
        const Channel& ch = in.channels[c];
        const bool heard = ((in.mask >> c) & 1u) != 0;
        for (unsigned k = 0; k < ch.termCount; ++k) {
            const unsigned slot = ch.terms[k];
            const int16_t* out = in.rows[slot].out;
            // The frame before the block too, which the late sums read.
            if (in.blockZero[slot] && in.rows[slot].out[0] == 0) {
                continue;
            }
            const bool loud = in.blockLoud[slot];
            if (ch.left && heard) {
                terms_.left[loud ? terms_.leftLoud++ : --terms_.leftQuiet] =
                    out + (slot <= 14 ? 1 : 0);
            }
            if (ch.right) {
                const int16_t* late = out + (slot <= 32 ? 1 : 0);
                if (heard) {
                    terms_.right[loud ? terms_.rightLoud++ : --terms_.rightQuiet] = late;
                }
                terms_.pendingChannel[terms_.pendingCount] = static_cast<uint8_t>(c);
                terms_.pending[terms_.pendingCount++] = late;
            }
            if (!heard) {
                continue;
            }
            for (unsigned p = 0; p < partCount_; ++p) {
                if (((partChannels_[p] >> c) & 1u) == 0) {
                    continue;
                }
                PartTerms& part = partTerms_[p];
                if (ch.left) {
                    part.left[loud ? part.leftLoud++ : --part.leftQuiet] =
                        out + (slot <= 14 ? 1 : 0);
                }
                if (ch.right) {
                    part.right[loud ? part.rightLoud++ : --part.rightQuiet] =
                        out + (slot <= 32 ? 1 : 0);
                }
            }
        }
    }
    fresh_ = true;
}

void Mixer::setParts(const uint32_t* channels, unsigned count) {
    partCount_ = std::min(count, partsMax);
    for (unsigned p = 0; p < partCount_; ++p) {
        partChannels_[p] = channels[p];
    }
    fresh_ = false;
}

// What a part's right side hands out first: the sum of the frame before, its heard channels'
// pending parts.
int32_t Mixer::partPending(unsigned part) const {
    int32_t sum = 0;
    for (uint32_t c = partChannels_[part] & mask_; c != 0; c &= c - 1) {
        sum += pendingRight_[__builtin_ctz(c)];
    }
    return sum;
}

bool Mixer::quiet() const {
    if (previousRight_ != 0) {
        return false;
    }
    for (unsigned p = 0; p < partCount_; ++p) {
        if (partPending(p) != 0) {
            return false;
        }
    }
    return true;
}

namespace {

// A part of at most eight terms a side (a channel or two) sums in 16-bit lanes, and its sums
// never reach the clip: eight outputs of -4085..4084 stay within 32680 either way.
constexpr unsigned smallPartTerms = 8;

template <typename Sample>
void putSmallPart(const SideTerms& left, const SideTerms& right, int32_t pending, unsigned from,
                  unsigned n, Sample* out) {
    int16_t lefts[blockFramesMax + lanes];
    int16_t rights[blockFramesMax + lanes + 1];
    const auto sum = [from](const SideTerms& side, unsigned f) {
        Lanes total = {};
        for (unsigned k = 0; k < side.loudCount; ++k) {
            total += lanesAt(side.loud[k] + from + f);
        }
        for (unsigned k = 0; k < side.quietCount; ++k) {
            total += lanesAt(side.quiet[k] + from + f);
        }
        return total;
    };
    for (unsigned f = 0; f < n; f += lanes) {
        const Lanes l = sum(left, f);
        const Lanes r = sum(right, f);
        std::memcpy(lefts + f, &l, sizeof l);
        std::memcpy(rights + 1 + f, &r, sizeof r);
    }
    rights[0] = static_cast<int16_t>(pending);
    unsigned f = 0;
    for (; f + lanes <= n; f += lanes) {
        putEight(lanesAt(lefts + f), lanesAt(rights + f), out + 2 * f);
    }
    for (; f < n; ++f) {
        putOne(lefts[f], rights[f], out + 2 * f);
    }
}

}  // namespace

template <typename Sample>
void Mixer::putPartFrames(const MixInputs& in, unsigned from, unsigned n, Sample* const* outputs) {
    if (!fresh_ || terms_.rows != in.rows) {
        gather(in);
    }
    for (unsigned p = 0; p < partCount_; ++p) {
        const PartTerms& part = partTerms_[p];
        const SideTerms left{part.left, part.leftLoud, part.left + part.leftQuiet,
                             termsMax - part.leftQuiet};
        const SideTerms right{part.right, part.rightLoud, part.right + part.rightQuiet,
                              termsMax - part.rightQuiet};
        if (left.loudCount + left.quietCount <= smallPartTerms &&
            right.loudCount + right.quietCount <= smallPartTerms) {
            putSmallPart(left, right, partPending(p), from, n, outputs[p]);
            continue;
        }
        int32_t lefts[blockFramesMax + 8];
        int32_t rights[blockFramesMax + 9];
        sumTerms(left, from, n, lefts);
        rights[0] = partPending(p);
        sumTerms(right, from, n, rights + 1);
        putFrames(lefts, rights, n, outputs[p]);
    }
}

void Mixer::putParts(const MixInputs& in, unsigned from, unsigned n, int16_t* const* outputs) {
    putPartFrames(in, from, n, outputs);
}

void Mixer::putParts(const MixInputs& in, unsigned from, unsigned n, float* const* outputs) {
    putPartFrames(in, from, n, outputs);
}

template <typename Sample>
void Mixer::putPartSilence(unsigned n, Sample* const* outputs) const {
    for (unsigned p = 0; p < partCount_; ++p) {
        silentFrames(n, outputs[p]);
        if (n > 0) {
            putOne(0, partPending(p), outputs[p]);
        }
    }
}

void Mixer::putPartsSilence(unsigned n, int16_t* const* outputs) const {
    putPartSilence(n, outputs);
}

void Mixer::putPartsSilence(unsigned n, float* const* outputs) const {
    putPartSilence(n, outputs);
}

void Mixer::mix(const MixInputs& in, unsigned from, unsigned n) {
    // Rows of another synth (this one's copy) are gathered again.
    if (!fresh_ || terms_.rows != in.rows) {
        gather(in);
    }
    const Terms& m = terms_;
    sumTerms(SideTerms{m.left, m.leftLoud, m.left + m.leftQuiet, termsMax - m.leftQuiet}, from, n,
             left_);
    // Frame f's right output is the sum of frame f - 1.
    right_[0] = previousRight_;
    sumTerms(SideTerms{m.right, m.rightLoud, m.right + m.rightQuiet, termsMax - m.rightQuiet}, from,
             n, right_ + 1);
    previousRight_ = right_[n];
    int32_t pending[opl3::channelCount] = {};
    for (unsigned k = 0; k < m.pendingCount; ++k) {
        pending[m.pendingChannel[k]] += m.pending[k][from + n - 1];
    }
    for (unsigned c = 0; c < opl3::channelCount; ++c) {
        pendingRight_[c] = static_cast<int16_t>(pending[c]);
    }
}

void Mixer::silence(unsigned n) {
    std::memset(left_, 0, n * sizeof left_[0]);
    right_[0] = previousRight_;
    std::memset(right_ + 1, 0, n * sizeof right_[0]);
    previousRight_ = 0;
    dropPending();
}

void Mixer::dropPending() {
    std::memset(pendingRight_, 0, sizeof pendingRight_);
}

void Mixer::maskChanged(uint32_t mask) {
    fresh_ = false;
    mask_ = mask;
    previousRight_ = 0;
    for (unsigned c = 0; c < opl3::channelCount; ++c) {
        if ((mask >> c) & 1u) {
            previousRight_ += pendingRight_[c];
        }
    }
}

void Mixer::put(unsigned n, int16_t* interleavedStereo) const {
    putFrames(left_, right_, n, interleavedStereo);
}

void Mixer::put(unsigned n, float* interleavedStereo) const {
    putFrames(left_, right_, n, interleavedStereo);
}

void Mixer::putSilence(unsigned n, int16_t* interleavedStereo) {
    silentFrames(n, interleavedStereo);
}

void Mixer::putSilence(unsigned n, float* interleavedStereo) {
    silentFrames(n, interleavedStereo);
}

// Each channel's sum of its terms, eight frames at a time in 16-bit lanes (a sum of four outputs
// stays well inside them). Terms that are 0 all through the block are left out, and so is a
// channel with none left.
void Mixer::trackPeaks(const MixInputs& in, unsigned from, unsigned n) {
    for (unsigned c = 0; c < opl3::channelCount; ++c) {
        const Channel& ch = in.channels[c];
        const int16_t* terms[4];
        unsigned count = 0;
        for (unsigned k = 0; k < ch.termCount; ++k) {
            if (!in.blockZero[ch.terms[k]]) {
                terms[count++] = in.rows[ch.terms[k]].out + 1 + from;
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

void Mixer::takePeaks(uint16_t peaks[opl3::channelCount]) {
    for (unsigned c = 0; c < opl3::channelCount; ++c) {
        peaks[c] = peaks_[c];
        peaks_[c] = 0;
    }
    trackingPeaks_ = true;
}

}  // namespace synth
