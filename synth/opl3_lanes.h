// Eight 16-bit lanes in the compilers' generic vector type, for the few loops the vectorizer
// leaves scalar: sums over many slots and fills of a slot's outputs.
#ifndef FMTUNE_SYNTH_OPL3_LANES_H
#define FMTUNE_SYNTH_OPL3_LANES_H

#include <cstdint>
#include <cstring>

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
// more), from the accumulator at frame 0 and its step: eight frames at a time in 16-bit lanes,
// the accumulator's bits 0..8 and 9.. apart with the carry between them by hand. A run of a frame
// or two, as writes one at a time leave between them, goes frame by frame.
inline void phasesOf(uint32_t accumulator, uint32_t increment, unsigned n, uint16_t* phase) {
    if (n <= 2) {
        for (unsigned f = 0; f < n; ++f) {
            phase[f] = static_cast<uint16_t>(((accumulator + f * increment) >> 9) & 0x3FF);
        }
        return;
    }
    Steps low;
    Steps high;
    for (unsigned k = 0; k < lanes; ++k) {
        const uint32_t a = accumulator + k * increment;
        low[k] = static_cast<uint16_t>(a & 0x1FF);
        high[k] = static_cast<uint16_t>((a >> 9) & 0x3FF);
    }
    const uint32_t step = lanes * increment;
    const auto stepLow = static_cast<uint16_t>(step & 0x1FF);
    const auto stepHigh = static_cast<uint16_t>((step >> 9) & 0x3FF);
    const auto group = [&](unsigned f) {
        const Steps p = high & 0x3FF;
        std::memcpy(phase + f, &p, sizeof p);
        low += stepLow;
        high += stepHigh + (low >> 9);
        low &= 0x1FF;
    };
    if (n > 56) {
        for (unsigned f = 0; f < 64; f += lanes) {
            group(f);
        }
        return;
    }
    for (unsigned f = 0; f < n; f += lanes) {
        group(f);
    }
}

}  // namespace synth

#endif
