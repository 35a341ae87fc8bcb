// Eight 16-bit lanes in the compilers' generic vector type, for the loops the vectorizer leaves
// scalar: sums over many slots, fills of a slot's outputs, and self-modulated slots side by side.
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
typedef uint32_t WideSteps __attribute__((vector_size(32)));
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

// The high half of each lane's 32-bit product, widened, multiplied and narrowed again.
inline Lanes multiplyHighByWidening(Lanes a, Lanes b) {
    const WideLanes product =
        __builtin_convertvector(a, WideLanes) * __builtin_convertvector(b, WideLanes);
    return __builtin_convertvector(product >> 16, Lanes);
}

// The same in one instruction with SSE2, three steps on WebAssembly.
inline Lanes multiplyHigh(Lanes a, Lanes b) {
#if defined(__SSE2__)
    __m128i x;
    __m128i y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    const __m128i product = _mm_mulhi_epi16(x, y);
    Lanes v;
    std::memcpy(&v, &product, sizeof v);
    return v;
#elif defined(__wasm_simd128__)
    v128_t x;
    v128_t y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    const v128_t low = wasm_i32x4_shr(wasm_i32x4_extmul_low_i16x8(x, y), 16);
    const v128_t high = wasm_i32x4_shr(wasm_i32x4_extmul_high_i16x8(x, y), 16);
    const v128_t product = wasm_i16x8_narrow_i32x4(low, high);  // each half fits 16 bits
    Lanes v;
    std::memcpy(&v, &product, sizeof v);
    return v;
#else
    return multiplyHighByWidening(a, b);
#endif
}

// Eight rows of eight lanes turned into eight columns: out[k][j] = in[j][k].
inline void transpose(const Lanes (&in)[8], Lanes (&out)[8]) {
    Lanes a[8];
    Lanes b[8];
    for (unsigned j = 0; j < 8; j += 2) {
        a[j] = __builtin_shufflevector(in[j], in[j + 1], 0, 8, 1, 9, 2, 10, 3, 11);
        a[j + 1] = __builtin_shufflevector(in[j], in[j + 1], 4, 12, 5, 13, 6, 14, 7, 15);
    }
    for (unsigned j = 0; j < 8; j += 4) {
        for (unsigned h = 0; h < 2; ++h) {
            b[j + h] = __builtin_shufflevector(a[j + h], a[j + h + 2], 0, 1, 8, 9, 2, 3, 10, 11);
            b[j + h + 2] =
                __builtin_shufflevector(a[j + h], a[j + h + 2], 4, 5, 12, 13, 6, 7, 14, 15);
        }
    }
    // b[0], b[2], b[1], b[3] hold columns 0-1, 2-3, 4-5, 6-7 of rows 0-3; b[4..7] of rows 4-7.
    constexpr unsigned pairs[4] = {0, 2, 1, 3};
    for (unsigned j = 0; j < 4; ++j) {
        const unsigned c = pairs[j];
        out[2 * j] = __builtin_shufflevector(b[c], b[c + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        out[2 * j + 1] = __builtin_shufflevector(b[c], b[c + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// Writes value to [from, to) in whole groups of eight: up to seven entries past `to` are written
// too, so the row must have seven spare entries.
template <typename Entry>
inline void fillInEights(Entry* row, unsigned from, unsigned to, Entry value) {
    static_assert(sizeof(Entry) == sizeof(int16_t), "rows of 16-bit entries");
    const auto v = static_cast<int16_t>(value);
    const Lanes eight = {v, v, v, v, v, v, v, v};
    unsigned f = from;
    for (; f + 2 * lanes <= to; f += 2 * lanes) {
        std::memcpy(row + f, &eight, sizeof eight);
        std::memcpy(row + f + lanes, &eight, sizeof eight);
    }
    if (f < to) {
        std::memcpy(row + f, &eight, sizeof eight);
        if (f + lanes < to) {
            std::memcpy(row + f + lanes, &eight, sizeof eight);
        }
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
