// Float samples in -1..1 as 16-bit PCM, the way every file fmtune writes stores them: each
// rounded to the nearest step of 1/32768 (halves to even, as nearbyint has it in the default
// rounding mode), louder ones clipped, a NaN made silence. Eight at a time in the compilers'
// generic vectors, in float arithmetic alone, so that a render's files cost little beside the
// synth, natively and in the page.
#ifndef FMTUNE_HOST_COMMON_PCM16_SAMPLES_H
#define FMTUNE_HOST_COMMON_PCM16_SAMPLES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "synth/opl3_lanes.h"

namespace pcm16 {

typedef float Floats __attribute__((vector_size(16)));
typedef int32_t Ints __attribute__((vector_size(16)));
constexpr unsigned width = sizeof(Floats) / sizeof(float);

inline Floats chosen(Ints mask, Floats yes, Floats no) {
    Ints bits;
    Ints noBits;
    std::memcpy(&bits, &yes, sizeof bits);
    std::memcpy(&noBits, &no, sizeof noBits);
    bits = (bits & mask) | (noBits & ~mask);
    Floats v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Rounded by adding and taking away 1.5 * 2^23, which leaves any float below 2^22 an integer;
// clamped first (a NaN to silence), which the integer bounds make the same as clamping after.
inline Ints roundedSteps(const float* samples) {
    const Floats lowest = {-32768.0f, -32768.0f, -32768.0f, -32768.0f};
    const Floats highest = {32767.0f, 32767.0f, 32767.0f, 32767.0f};
    const Floats shift = {12582912.0f, 12582912.0f, 12582912.0f, 12582912.0f};
    Floats v;
    std::memcpy(&v, samples, sizeof v);
    v *= 32768.0f;
    v = chosen(v == v, v, Floats{});
    v = chosen(v < lowest, lowest, v);
    v = chosen(v > highest, highest, v);
    return __builtin_convertvector((v + shift) - shift, Ints);
}

// Eight at a time, the two halves narrowed together (already in range, so the clip is moot).
inline void eightSamples(const float* samples, int16_t* steps) {
    const synth::Lanes packed =
        synth::narrowClipped(roundedSteps(samples), roundedSteps(samples + 4));
    std::memcpy(steps, &packed, sizeof packed);
}

inline void fromFloats(const float* samples, size_t count, int16_t* steps) {
    constexpr unsigned eight = 2 * width;
    size_t i = 0;
    for (; i + eight <= count; i += eight) {
        eightSamples(samples + i, steps + i);
    }
    float last[eight] = {};
    int16_t lastSteps[eight];
    std::copy(samples + i, samples + count, last);
    eightSamples(last, lastSteps);
    std::copy(lastSteps, lastSteps + (count - i), steps + i);
}

}  // namespace pcm16

#endif
