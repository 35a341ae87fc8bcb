// Eight 16-bit lanes in the compilers' generic vector type, for the few loops the vectorizer
// leaves scalar: sums over many slots and fills of a slot's outputs.
#ifndef FMTUNE_SYNTH_OPL3_LANES_H
#define FMTUNE_SYNTH_OPL3_LANES_H

#include <cstdint>
#include <cstring>

namespace opl3 {

typedef int16_t Lanes __attribute__((vector_size(16)));
constexpr unsigned lanes = sizeof(Lanes) / sizeof(int16_t);

inline Lanes lanesAt(const int16_t* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Writes value to [from, to) in whole groups of eight: up to seven entries past `to` are
// written too, so the row must have that much room after it.
inline void fillInEights(int16_t* row, unsigned from, unsigned to, int16_t value) {
    const Lanes v = {value, value, value, value, value, value, value, value};
    for (unsigned f = from; f < to; f += lanes) {
        std::memcpy(row + f, &v, sizeof v);
    }
}

}  // namespace opl3

#endif
