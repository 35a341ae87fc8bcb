// Eight 16-bit lanes in the compilers' generic vector type, for the few loops the vectorizer
// leaves scalar: sums over many slots and fills of a slot's outputs.
#ifndef FMTUNE_SYNTH_OPL3_LANES_H
#define FMTUNE_SYNTH_OPL3_LANES_H

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace synth {

typedef int16_t Lanes __attribute__((vector_size(16)));
typedef uint16_t Steps __attribute__((vector_size(16)));
typedef int32_t WideLanes __attribute__((vector_size(32)));  // eight lanes widened
constexpr unsigned lanes = sizeof(Lanes) / sizeof(int16_t);

inline Lanes lanesAt(const int16_t* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Writes value to [from, to) in whole groups of eight, for `to` up to 64: up to seven entries
// past `to` are written too, so the row must have 71 entries.
template <typename Entry>
inline void fillInEights(Entry* row, unsigned from, unsigned to, Entry value) {
    static_assert(sizeof(Entry) == sizeof(int16_t), "rows of 16-bit entries");
    const auto v = static_cast<int16_t>(value);
    const Lanes eight = {v, v, v, v, v, v, v, v};
    if (to - from > 56) {
        // A whole chunk's worth or nearly, the common case, in a loop of known length.
        for (unsigned f = 0; f < 64; f += lanes) {
            std::memcpy(row + from + f, &eight, sizeof eight);
        }
        return;
    }
    for (unsigned f = from; f < to; f += lanes) {
        std::memcpy(row + f, &eight, sizeof eight);
    }
}

// The 10-bit phases (accumulator bits 9..18) of n frames (up to 64; the row takes up to seven
// more), from the accumulator at frame 0 and its step: eight frames at a time as two vectors of
// four 32-bit accumulators, whose phase bits are then taken side by side as eight 16-bit lanes.
// A run of a frame or two, as writes one at a time leave between them, goes frame by frame.
typedef uint32_t Accumulators __attribute__((vector_size(16)));

// The low halves of eight 32-bit lanes whose values fit in 15 bits, as eight 16-bit lanes: one
// shuffle where the processor has one (WebAssembly), one saturating pack with SSE2, which has
// no such shuffle.
inline Steps lowHalves(Accumulators first, Accumulators second) {
#if defined(__SSE2__)
    __m128i a;
    __m128i b;
    std::memcpy(&a, &first, sizeof a);
    std::memcpy(&b, &second, sizeof b);
    const __m128i packed = _mm_packs_epi32(a, b);
    Steps p;
    std::memcpy(&p, &packed, sizeof p);
    return p;
#else
    Steps a;
    Steps b;
    std::memcpy(&a, &first, sizeof a);
    std::memcpy(&b, &second, sizeof b);
    return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
#endif
}

inline void phasesOf(uint32_t accumulator, uint32_t increment, unsigned n, uint16_t* phase) {
    if (n <= 2) {
        for (unsigned f = 0; f < n; ++f) {
            phase[f] = static_cast<uint16_t>(((accumulator + f * increment) >> 9) & 0x3FF);
        }
        return;
    }
    const uint32_t a = accumulator;
    const uint32_t i = increment;
    Accumulators low = {a, a + i, a + 2 * i, a + 3 * i};
    Accumulators high = low + 4 * i;
    const uint32_t step = 8 * i;
    for (unsigned f = 0; f < n; f += lanes) {
        const Accumulators lowPhases = (low >> 9) & 0x3FF;
        const Accumulators highPhases = (high >> 9) & 0x3FF;
        const Steps p = lowHalves(lowPhases, highPhases);
        std::memcpy(phase + f, &p, sizeof p);
        low += step;
        high += step;
    }
}

}  // namespace synth

#endif
