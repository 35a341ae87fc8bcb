// Eight 16-bit lanes in the compilers' generic vector type, for the few loops the vectorizer
// leaves scalar: sums over many slots and fills of a slot's outputs.
#ifndef FMTUNE_SYNTH_OPL3_LANES_H
#define FMTUNE_SYNTH_OPL3_LANES_H

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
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

typedef int32_t Sums __attribute__((vector_size(16)));  // four lanes of 32 bits

// Eight 32-bit lanes as eight 16-bit ones, each clipped to -32768..32767: a clamp and a shuffle,
// for processors without a saturating pack.
inline Lanes narrowClippedByShuffle(Sums first, Sums second) {
    const Sums lowest = {-32768, -32768, -32768, -32768};
    const Sums highest = {32767, 32767, 32767, 32767};
    const auto clamped = [&](Sums v) {
        const Sums below = v < lowest;
        v = (below & lowest) | (~below & v);
        const Sums above = v > highest;
        return (above & highest) | (~above & v);
    };
    const Sums x = clamped(first);
    const Sums y = clamped(second);
    Lanes a;
    Lanes b;
    std::memcpy(&a, &x, sizeof a);
    std::memcpy(&b, &y, sizeof b);
    return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
}

// The same as one saturating pack where the processor has it (SSE2, WebAssembly).
inline Lanes narrowClipped(Sums first, Sums second) {
#if defined(__SSE2__)
    __m128i a;
    __m128i b;
    std::memcpy(&a, &first, sizeof a);
    std::memcpy(&b, &second, sizeof b);
    const __m128i packed = _mm_packs_epi32(a, b);
#elif defined(__wasm_simd128__)
    v128_t a;
    v128_t b;
    std::memcpy(&a, &first, sizeof a);
    std::memcpy(&b, &second, sizeof b);
    const v128_t packed = wasm_i16x8_narrow_i32x4(a, b);
#else
    const Lanes packed = narrowClippedByShuffle(first, second);
#endif
    Lanes v;
    std::memcpy(&v, &packed, sizeof v);
    return v;
}

// Writes value to [from, to) in whole groups of eight: up to seven entries past `to` are written
// too, so the row must have seven spare entries.
template <typename Entry>
inline void fillInEights(Entry* row, unsigned from, unsigned to, Entry value) {
    static_assert(sizeof(Entry) == sizeof(int16_t), "rows of 16-bit entries");
    const auto v = static_cast<int16_t>(value);
    const Lanes eight = {v, v, v, v, v, v, v, v};
    for (unsigned f = from; f < to; f += lanes) {
        std::memcpy(row + f, &eight, sizeof eight);
    }
}

// The 10-bit phases (accumulator bits 9..18) of n frames (the row takes up to seven more), from the
// accumulator at frame 0 and its step: eight frames at a time as two vectors of four 32-bit
// accumulators, whose phase bits are then taken side by side as eight 16-bit lanes. A run of a
// frame or two, as writes one at a time leave between them, goes frame by frame.
typedef uint32_t Accumulators __attribute__((vector_size(16)));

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
        // Phases fit in 15 bits, so the clipped narrowing takes them as they are.
        Sums first;
        Sums second;
        std::memcpy(&first, &lowPhases, sizeof first);
        std::memcpy(&second, &highPhases, sizeof second);
        const Lanes p = narrowClipped(first, second);
        std::memcpy(phase + f, &p, sizeof p);
        low += step;
        high += step;
    }
}

}  // namespace synth

#endif
