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
// more), from the accumulator at frame 0 and its step: eight frames at a time as two vectors of
// four 32-bit accumulators, whose phase bits are then taken side by side as eight 16-bit lanes.
// A run of a frame or two, as writes one at a time leave between them, goes frame by frame.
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
        Steps lowHalves;
        Steps highHalves;
        std::memcpy(&lowHalves, &lowPhases, sizeof lowHalves);
        std::memcpy(&highHalves, &highPhases, sizeof highHalves);
        // Each phase is the low half of its 32-bit lane.
        const Steps p = __builtin_shufflevector(lowHalves, highHalves, 0, 2, 4, 6, 8, 10, 12, 14);
        std::memcpy(phase + f, &p, sizeof p);
        low += step;
        high += step;
    }
}

}  // namespace synth

#endif
