// Sounding slots: their phases and modulation eight frames at a time in lanes, the two table
// reads (wave, then output) frame by frame.
#include <cstring>

#include "synth/opl3_lanes.h"
#include "synth/opl3_operator.h"

namespace synth {

namespace {

// A rhythm slot's outputs, from the phases its row holds. The modulated phases eight at a time in
// lanes, then the two table reads frame by frame (lanes would only take them apart and put them
// together again: no faster natively, and far slower in WebAssembly, whose lanes go one at a time).
void outputsFromRow(const Tables& t, const uint16_t* wave, const uint16_t* phase,
                    const int16_t* modulation, const uint16_t* level, uint16_t constantLevel,
                    unsigned n, int16_t* out) {
    uint16_t at[blockFramesMax + lanes];
    for (unsigned f = 0; f < n; f += lanes) {
        Steps p;
        Steps m;
        std::memcpy(&p, phase + f, sizeof p);
        std::memcpy(&m, modulation + f, sizeof m);
        p = (p + m) & 0x3FF;
        std::memcpy(at + f, &p, sizeof p);
    }
    const int16_t* output = t.output + constantLevel;
    for (unsigned f = 0; f < n; ++f) {
        out[f] = output[wave[at[f]] + (level != nullptr ? level[f] : 0)];
    }
}

// A sounding slot's outputs, its phases taken from the accumulator as the frames go: frame 0 reads
// `accumulator`, frame f > 0 reads start + f * increment (start is 0 after a key-on). Eight frames
// at a time, the phases and their modulation in lanes, the two table reads frame by frame. With
// one level for the whole run it is folded into the table's start.
template <bool withRow>
void soundingFromAccumulator(const Tables& t, const uint16_t* wave, uint32_t accumulator,
                             uint32_t start, uint32_t increment, const int16_t* modulation,
                             const uint16_t* level, uint16_t constantLevel, unsigned n,
                             int16_t* out) {
    const int16_t* output = t.output + (withRow ? 0 : constantLevel);
    const uint32_t i = increment;
    Accumulators low = {start, start + i, start + 2 * i, start + 3 * i};
    Accumulators high = low + 4 * i;
    const uint32_t step = 8 * i;
    const auto phases = [&] {
        const Accumulators lowPhases = (low >> 9) & 0x3FF;
        const Accumulators highPhases = (high >> 9) & 0x3FF;
        Sums first;
        Sums second;
        std::memcpy(&first, &lowPhases, sizeof first);
        std::memcpy(&second, &highPhases, sizeof second);
        low += step;
        high += step;
        return narrowClipped(first, second);
    };
    // Eight frames from modulation, level and out on.
    const auto eight = [&](Lanes p, const int16_t* m, const uint16_t* l, int16_t* o) {
        const Lanes at = (p + lanesAt(m)) & 0x3FF;
        // Read back from memory rather than lane by lane, which WebAssembly does one at a time.
        uint16_t read[lanes];
        std::memcpy(read, &at, sizeof read);
        for (unsigned k = 0; k < lanes; ++k) {
            const uint32_t entry = wave[read[k]];
            o[k] = withRow ? output[entry + l[k]] : output[entry];
        }
    };
    unsigned f = 0;
    if (n >= lanes) {
        Lanes p = phases();
        p[0] = static_cast<int16_t>((accumulator >> 9) & 0x3FF);
        eight(p, modulation, level, out);
        for (f = lanes; f + lanes <= n; f += lanes) {
            eight(phases(), modulation + f, withRow ? level + f : level, out + f);
        }
    }
    for (; f < n; ++f) {
        const uint32_t a = f == 0 ? accumulator : start + f * i;
        const uint32_t entry = wave[((a >> 9) + static_cast<uint32_t>(modulation[f])) & 0x3FF];
        out[f] = withRow ? output[entry + level[f]] : output[entry];
    }
}

}  // namespace

void soundingOutputs(const Tables& t, const SlotChunk& chunk, unsigned waveform,
                     const int16_t* modulation, unsigned n, int16_t* out) {
    const uint16_t* wave = t.wave[waveform];
    if (chunk.level != nullptr) {
        if (chunk.phase == nullptr) {
            soundingFromAccumulator<true>(t, wave, chunk.accumulator, chunk.start, chunk.increment,
                                          modulation, chunk.level, 0, n, out);
        } else {
            outputsFromRow(t, wave, chunk.phase, modulation, chunk.level, 0, n, out);
        }
        return;
    }
    // A stretch at a time at one level, folded into the output table's start.
    forEachLevel(chunk, n, [&](unsigned a, unsigned b, uint16_t level) {
        if (a == b) {
            return;
        }
        if (chunk.phase == nullptr) {
            const uint32_t from = a == 0 ? chunk.accumulator : chunk.start + a * chunk.increment;
            soundingFromAccumulator<false>(t, wave, from, a == 0 ? chunk.start : from,
                                           chunk.increment, modulation + a, nullptr, level, b - a,
                                           out + a);
        } else {
            outputsFromRow(t, wave, chunk.phase + a, modulation + a, nullptr, level, b - a,
                           out + a);
        }
    });
}

}  // namespace synth
