// Silent slots: only the sign of each frame's half-wave, so no table at all.
#include <algorithm>
#include <cstring>

#include "synth/opl3_lanes.h"
#include "synth/opl3_operator.h"

namespace synth {

namespace {

inline uint32_t phaseWith(uint16_t phase, int32_t modulation) {
    return (phase + static_cast<uint32_t>(modulation)) & 0x3FF;
}

// A silent slot's sign: -1 where its modulated phase lies in the wave's negative part, the half
// where phase bit 9 is set (waveforms 0, 6 and 7) or only the second quarter (waveform 4).
template <bool secondQuarterOnly>
inline int16_t signOf(uint32_t p) {
    if constexpr (secondQuarterOnly) {
        return static_cast<int16_t>((p & 0x300) == 0x100 ? -1 : 0);
    } else {
        return static_cast<int16_t>(-static_cast<int32_t>(p >> 9));
    }
}

template <bool secondQuarterOnly>
inline Lanes signsOf(Steps p) {
    if constexpr (secondQuarterOnly) {
        return (p & 0x300) == 0x100;  // -1 in every lane where it holds
    } else {
        return (p & 0x200) != 0;
    }
}

// The signs from the accumulator (the phase is its bits 9..18, taken before each frame's step):
// eight frames at a time in lanes, the last few frame by frame.
template <bool secondQuarterOnly>
void signsFromAccumulator(uint32_t accumulator, uint32_t increment, const int16_t* modulation,
                          unsigned n, int16_t* out) {
    const unsigned whole = n - n % lanes;
    if (whole > 0) {
        uint16_t phase[blockFramesMax + lanes];
        phasesOf(accumulator, increment, whole, phase);
        for (unsigned f = 0; f < whole; f += lanes) {
            Steps p;
            Steps m;
            std::memcpy(&p, phase + f, sizeof p);
            std::memcpy(&m, modulation + f, sizeof m);
            const Lanes signs = signsOf<secondQuarterOnly>((p + m) & 0x3FF);
            std::memcpy(out + f, &signs, sizeof signs);
        }
        accumulator += whole * increment;
    }
    for (unsigned f = whole; f < n; ++f) {
        const uint32_t p = ((accumulator >> 9) + static_cast<uint32_t>(modulation[f])) & 0x3FF;
        out[f] = signOf<secondQuarterOnly>(p);
        accumulator += increment;
    }
}

void silentSignsFromAccumulator(uint32_t accumulator, uint32_t increment, const int16_t* modulation,
                                unsigned n, int16_t* out) {
    signsFromAccumulator<false>(accumulator, increment, modulation, n, out);
}

void silentAlternatingSignsFromAccumulator(uint32_t accumulator, uint32_t increment,
                                           const int16_t* modulation, unsigned n, int16_t* out) {
    signsFromAccumulator<true>(accumulator, increment, modulation, n, out);
}

// A silent slot modulated by its own last two outputs, one frame after another.
void feedbackSigns(unsigned quarters, uint32_t accumulator, uint32_t increment, unsigned shift,
                   int32_t previous, int32_t current, unsigned n, int16_t* out) {
    for (unsigned f = 0; f < n; ++f) {
        const int32_t modulation = (previous + current) >> shift;
        previous = current;
        current =
            signIn(quarters, ((accumulator >> 9) + static_cast<uint32_t>(modulation)) & 0x3FF);
        out[f] = static_cast<int16_t>(current);
        accumulator += increment;
    }
}

// Silent in waveforms 0, 6 and 7: negative in the half where phase bit 9 is set.
void silentSigns(const uint16_t* phase, const int16_t* modulation, unsigned n, int16_t* out) {
    for (unsigned f = 0; f < n; ++f) {
        out[f] =
            static_cast<int16_t>(-static_cast<int32_t>(phaseWith(phase[f], modulation[f]) >> 9));
    }
}

// Silent in waveform 4: negative only in the second quarter.
void silentAlternatingSigns(const uint16_t* phase, const int16_t* modulation, unsigned n,
                            int16_t* out) {
    for (unsigned f = 0; f < n; ++f) {
        out[f] =
            static_cast<int16_t>((phaseWith(phase[f], modulation[f]) & 0x300) == 0x100 ? -1 : 0);
    }
}

constexpr uint32_t quarter = 0x20000;     // accumulator steps in one quarter-wave
constexpr uint32_t quarterStart = 0x200;  // those in which the phase is on a quarter's start

// A silent slot's outputs through a run of frames: only the sign of its half-wave, from its
// accumulator and whatever modulates it (0 or -1 from a silent modulator or from itself).
struct SilentRun {
    int16_t* out;
    const int16_t* modulation;  // zeros where nothing modulates it
    uint32_t increment;
    unsigned waveform;
    unsigned quarters;  // where the wave is negative, by quarter
    unsigned shift;     // of its own last two outputs, when self-modulated
    bool feedback;
    int32_t lastOut;  // its outputs before the run, for the first two frames of feedback
    int32_t beforeLast;

    // Frames [from, from + count), frame by frame.
    void signs(unsigned from, unsigned count, uint32_t accumulator) const {
        if (feedback) {
            const int32_t previous = from >= 2 ? out[from - 2] : from == 1 ? lastOut : beforeLast;
            const int32_t current = from >= 1 ? out[from - 1] : lastOut;
            feedbackSigns(quarters, accumulator, increment, shift, previous, current, count,
                          out + from);
        } else if (waveform == 4) {
            silentAlternatingSignsFromAccumulator(accumulator, increment, modulation + from, count,
                                                  out + from);
        } else {
            silentSignsFromAccumulator(accumulator, increment, modulation + from, count,
                                       out + from);
        }
    }

    // Every frame in turn, for quarters of only a few frames or a sounding modulator. Self-
    // modulated: after the first two frames only those that start a quarter depend on the ones
    // before, so the signs go as if unmodulated and those few are redone in order.
    void frameByFrame(unsigned n, uint32_t accumulator) const {
        if (!feedback) {
            signs(0, n, accumulator);
            return;
        }
        const unsigned head = std::min(2u, n);
        signs(0, head, accumulator);
        accumulator += head * increment;
        if (waveform == 4) {
            silentAlternatingSignsFromAccumulator(accumulator, increment, modulation, n - head,
                                                  out + head);
        } else {
            silentSignsFromAccumulator(accumulator, increment, modulation, n - head, out + head);
        }
        for (unsigned f = head; f < n; ++f) {
            if ((accumulator & (quarter - quarterStart)) == 0) {
                const int32_t m = (out[f - 2] + out[f - 1]) >> shift;
                out[f] = signIn(quarters, ((accumulator >> 9) + static_cast<uint32_t>(m)) & 0x3FF);
            }
            accumulator += increment;
        }
    }

    // A run of frames at one sign at a time, from one change of the wave's sign to the next
    // (a half-wave for waveforms 0, 6 and 7): one fill each, and one frame more when the run
    // starts exactly on the change and a modulation of -1 puts that frame back before it. True
    // when every output is 0.
    bool byRuns(unsigned n, uint32_t accumulator, bool modulated) const {
        const auto signOfQuarter = [this](unsigned q) {
            return static_cast<int16_t>(-static_cast<int32_t>((quarters >> (q & 3u)) & 1u));
        };
        unsigned f = 0;
        int16_t any = 0;  // -1 once any output is
        if (feedback) {
            // Its first two frames read outputs from before the segment, which may have sounded.
            f = std::min(2u, n);
            signs(0, f, accumulator);
            for (unsigned g = 0; g < f; ++g) {
                any = static_cast<int16_t>(any | out[g]);
            }
            accumulator += f * increment;
        }
        // Waveforms 0, 6 and 7 change sign only from one half-wave to the next.
        const bool byHalves = quarters == negativeQuarters(0);
        while (f < n) {
            const unsigned q = (accumulator >> 17) & 3u;
            const int16_t sign = signOfQuarter(q);
            uint32_t distance;
            if (byHalves) {
                distance = 2 * quarter - (accumulator & (2 * quarter - 1));
            } else {
                distance = quarter - (accumulator & (quarter - 1));
                for (unsigned j = 1; j < 4 && signOfQuarter(q + j) == sign; ++j) {
                    distance += quarter;
                }
            }
            const uint32_t frames = increment == 0 ? n - f : (distance + increment - 1) / increment;
            const unsigned end = frames < n - f ? f + frames : n;
            fillInEights(out, f, end, sign);
            any = static_cast<int16_t>(any | sign);
            const uint32_t within = accumulator & (quarter - 1);
            if ((modulated || feedback) && within < quarterStart && signOfQuarter(q + 3) != sign) {
                // The frames whose phase is still the run's first (several, for a phase slower
                // than a step a frame).
                const uint32_t first =
                    increment == 0 ? end - f : (quarterStart - within + increment - 1) / increment;
                const unsigned last = first < end - f ? f + first : end;
                for (unsigned g = f; g < last; ++g) {
                    const int32_t before = g >= 1 ? out[g - 1] : lastOut;
                    const int32_t beforeThat = g >= 2 ? out[g - 2] : g == 1 ? lastOut : beforeLast;
                    const int32_t m = feedback ? (before + beforeThat) >> shift : modulation[g];
                    if (m < 0) {
                        out[g] = signOfQuarter(q + 3);
                        any = static_cast<int16_t>(any | out[g]);
                    }
                }
            }
            accumulator += (end - f) * increment;
            f = end;
        }
        return any == 0;
    }
};

}  // namespace

// A silent slot's -1s from its accumulator. Its sign only changes where the phase enters a new
// quarter-wave, and a modulation of 0 or -1 (all a silent modulator, or its own silent outputs,
// can give) only matters on the frames that start a quarter; so each run of one sign is one fill,
// bar those first frames, and the frame it ends on comes from one division. Whatever a sounding
// modulator gives, and a self-modulated slot's first two frames (read off outputs from before
// the segment, when it may still have been sounding), are taken frame by frame. A rhythm slot's
// phases come from its row.
bool silentOutputs(const SlotChunk& chunk, const SilentSlot& slot, unsigned n) {
    if (chunk.phase != nullptr) {
        if (slot.waveform == 4) {
            silentAlternatingSigns(chunk.phase, slot.modulation, n, slot.out);
        } else {
            silentSigns(chunk.phase, slot.modulation, n, slot.out);
        }
        return false;
    }
    const SilentRun run{slot.out,
                        slot.modulation,
                        chunk.increment,
                        slot.waveform,
                        negativeQuarters(slot.waveform),
                        slot.feedback != 0 ? 9u - slot.feedback : 0u,
                        slot.feedback != 0,
                        slot.lastOut,
                        slot.beforeLast};
    // With quarters of only a few frames, frame by frame is quicker.
    if (slot.modulatorSounds || uint64_t{chunk.increment} * 4 > quarter) {
        run.frameByFrame(n, chunk.accumulator);
        return false;
    }
    return run.byRuns(n, chunk.accumulator, slot.modulated);
}

}  // namespace synth
