// One slot through a chunk: envelope, phase, then its output frame by frame from the phase plus
// its modulation and the envelope's attenuation. Only slots with self-feedback need the frames
// one after another; the others read arrays. A slot 72 dB or more down has no size left, only
// the sign of its half-wave (0, or -1 where the wave is negative), so it skips the tables.
#include <algorithm>
#include <cstring>

#include "synth/opl3_lanes.h"
#include "synth/opl3_synth.h"
#include "synth/opl3_tables.h"

using synth::Channel;
using synth::EgPhase;
using synth::Input;
using synth::Slot;

namespace {

// The quarter-waves (phase bits 8..9) in which a silent slot outputs -1, as a mask by quarter:
// the second half for waveforms 0, 6 and 7, only the second quarter for waveform 4.
inline unsigned negativeQuarters(unsigned waveform) {
    return waveform == 4 ? 0x2u : 0xCu;
}

inline int16_t signIn(unsigned quarters, uint32_t phase) {
    return static_cast<int16_t>(-static_cast<int32_t>((quarters >> ((phase >> 8) & 3u)) & 1u));
}

inline int16_t sizedOutput(const synth::Tables& t, uint16_t entry, uint32_t level) {
    return t.output[entry + level];
}

inline uint32_t phaseWith(uint16_t phase, int32_t modulation) {
    return (phase + static_cast<uint32_t>(modulation)) & 0x3FF;
}

// Waveforms 1, 2, 3 and 5 have no negative half: silent, they give 0.
inline bool hasNegativeHalf(unsigned waveform) {
    return waveform == 0 || waveform == 4 || waveform == 6 || waveform == 7;
}

void soundingOutputs(const synth::Tables& t, const uint16_t* wave, const uint16_t* phase,
                     const int16_t* modulation, const uint16_t* level, unsigned n, int16_t* out) {
    // The modulated phases eight at a time in lanes, then the two table reads frame by frame
    // (lanes would only take them apart and put them together again: no faster natively, and far
    // slower in WebAssembly, whose lanes go one at a time).
    uint16_t at[synth::blockFramesMax + synth::lanes];
    for (unsigned f = 0; f < n; f += synth::lanes) {
        synth::Steps p;
        synth::Steps m;
        std::memcpy(&p, phase + f, sizeof p);
        std::memcpy(&m, modulation + f, sizeof m);
        p = (p + m) & 0x3FF;
        std::memcpy(at + f, &p, sizeof p);
    }
    const auto one = [&](unsigned f) { out[f] = sizedOutput(t, wave[at[f]], level[f]); };
    unsigned f = 0;
    for (; f + 4 <= n; f += 4) {
        one(f);
        one(f + 1);
        one(f + 2);
        one(f + 3);
    }
    for (; f < n; ++f) {
        one(f);
    }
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
inline synth::Lanes signsOf(synth::Steps p) {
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
    const unsigned whole = n - n % synth::lanes;
    if (whole > 0) {
        uint16_t phase[synth::blockFramesMax + synth::lanes];
        synth::phasesOf(accumulator, increment, whole, phase);
        for (unsigned f = 0; f < whole; f += synth::lanes) {
            synth::Steps p;
            synth::Steps m;
            std::memcpy(&p, phase + f, sizeof p);
            std::memcpy(&m, modulation + f, sizeof m);
            const synth::Lanes signs = signsOf<secondQuarterOnly>((p + m) & 0x3FF);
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

}  // namespace

// Envelope and phase of one slot through the chunk. False when its outputs are all 0 and have
// been written: a silent slot in a waveform without a negative half.
bool Opl3Synth::prepareSlot(unsigned index, unsigned n, uint32_t tremolo, unsigned vibratoPosition,
                            bool rhythm, SlotChunk* chunks) {
    const unsigned at = segmentStart_;
    Slot& slot = slots_[index];
    SlotChunk& chunk = chunks[index];
    const bool keyOn = slot.key != 0 && slot.egPhase == EgPhase::Release;
    chunk.feedback = hasFeedback(index);
    if (atRest(index, vibratoPosition, rhythm, chunks)) {
        zeroRow(index);
        chunk.phase = nullptr;
        chunk.accumulator = slot.accumulator;
        chunk.increment = 0;
        chunk.silent = true;
        chunk.zero = true;
        if (index == opl3::hiHatSlot) {
            hiHatPhase_ = static_cast<uint16_t>((slot.accumulator >> 9) & 0x3FF);
        }
        return false;
    }
    chunk.silent = runEnvelope(slot, n, tremolo, keyOn, rows_[index].level + at);
    chunk.phase = rows_[index].phase + at;
    chunk.zero = false;
    if (rhythm &&
        (index == opl3::hiHatSlot || index == opl3::snareSlot || index == opl3::cymbalSlot)) {
        if (index == opl3::snareSlot) {
            runPhase(slot, n, vibratoPosition, keyOn, rows_[index].phase + at);  // runs on, unheard
        }
        chunk.phase = rhythmPhase_[index == opl3::hiHatSlot   ? 0
                                   : index == opl3::snareSlot ? 1
                                                              : 2] +
                      at;
    } else if (chunk.silent) {
        // Only the sign is wanted, and it can be read off the accumulator as the frames go.
        chunk.phase = nullptr;
        chunk.accumulator = slot.accumulator;
        chunk.increment = phaseIncrement(slot, vibratoPosition);
        slot.accumulator += n * chunk.increment;
        if (index == opl3::hiHatSlot) {
            hiHatPhase_ = static_cast<uint16_t>(
                ((chunk.accumulator + (n - 1) * chunk.increment) >> 9) & 0x3FF);
        }
    } else {
        runPhase(slot, n, vibratoPosition, keyOn, rows_[index].phase + at);
        if (index == opl3::hiHatSlot) {
            hiHatPhase_ = rows_[index].phase[at + n - 1];
        }
    }
    if (chunk.silent && !hasNegativeHalf(slot.waveform)) {
        zeroRow(index);
        chunk.zero = true;
        return false;
    }
    zeroRows_ &= ~(uint64_t{1} << index);
    return true;
}

// Zeros from the segment on, written only where the row may hold anything else: from the
// block's start, the whole row is then known to be zeros.
void Opl3Synth::zeroRow(unsigned index) {
    if (((zeroRows_ >> index) & 1u) != 0) {
        return;
    }
    const unsigned at = segmentStart_;
    // From the block's start the whole row, which later blocks then find zeros; from within it,
    // the rest of this block (and the spare entries read in eights).
    const unsigned end = at == 0 ? chunkFrames : std::min(blockFrames_ + 7, chunkFrames);
    std::memset(rows_[index].out + 1 + at, 0, (end - at) * sizeof(int16_t));
    zeroRows_ |= at == 0 ? uint64_t{1} << index : 0;
}

// A slot run out with no key, whose phase does not move (F-number 0) and which nothing modulates
// gives the same output every frame; where that is 0 (a positive half, or a waveform without a
// negative one) the chunk is nothing but zeros.
bool Opl3Synth::atRest(unsigned index, unsigned vibratoPosition, bool rhythm,
                       const SlotChunk* chunks) const {
    const Slot& slot = slots_[index];
    if (slot.key != 0 || slot.egPhase != EgPhase::Release || slot.rout != synth::routSilent ||
        chunks[index].feedback || (slot.input == Input::Slot && !chunks[slot.inputSlot].zero) ||
        (rhythm &&
         (index == opl3::hiHatSlot || index == opl3::snareSlot || index == opl3::cymbalSlot)) ||
        phaseIncrement(slot, vibratoPosition) != 0) {
        return false;
    }
    return !hasNegativeHalf(slot.waveform) ||
           signIn(negativeQuarters(slot.waveform), (slot.accumulator >> 9) & 0x3FF) == 0;
}

bool Opl3Synth::hasFeedback(unsigned index) const {
    const Slot& slot = slots_[index];
    return slot.input == Input::Feedback && channels_[slot.channel].feedback != 0;
}

// Slots modulated by their own last two outputs must go frame after frame, and each frame waits
// on the one before through two table reads; taking every such slot's frame f before any
// frame f + 1 gives the processor the others' work to do while each waits.
namespace {

struct FeedbackLane {
    synth::SlotRows* rows;
    const uint16_t* wave;
    int32_t previous;
    int32_t current;
    // Feedback f shifts the sum of the last two outputs down by 9 - f; scaling it up by 2^f and
    // shifting by 9 is the same, and spares the processor a variable shift per frame.
    int32_t scale;
};

// Frames [from, to) of the block for `count` self-modulated slots side by side. Each slot's rows
// are one pointer, so that the slots' whole state stays in registers.
template <unsigned count>
void feedbackRun(const synth::Tables& t, const FeedbackLane* lanes, unsigned from, unsigned to) {
    synth::SlotRows* rows[count];
    const uint16_t* wave[count];
    int32_t previous[count];
    int32_t current[count];
    int32_t scale[count];
    for (unsigned k = 0; k < count; ++k) {
        const FeedbackLane& l = lanes[k];
        rows[k] = l.rows;
        wave[k] = l.wave;
        previous[k] = l.previous;
        current[k] = l.current;
        scale[k] = l.scale;
    }
    for (unsigned f = from; f < to; ++f) {
        for (unsigned k = 0; k < count; ++k) {
            const int32_t modulation = ((previous[k] + current[k]) * scale[k]) >> 9;
            previous[k] = current[k];
            current[k] = sizedOutput(t, wave[k][phaseWith(rows[k]->phase[f], modulation)],
                                     rows[k]->level[f]);
            rows[k]->out[f + 1] = static_cast<int16_t>(current[k]);
        }
    }
}

}  // namespace

void Opl3Synth::runFeedbackSlots(const uint8_t* indices, unsigned count, unsigned n,
                                 const SlotChunk* chunks) {
    const synth::Tables& t = tables_;
    FeedbackLane lane[opl3::slotCount];
    for (unsigned k = 0; k < count; ++k) {
        const unsigned index = indices[k];
        const Slot& slot = slots_[index];
        lane[k] = FeedbackLane{&rows_[index], t.wave[slot.waveform], slot.previousOut, slot.out,
                               int32_t{1} << channels_[slot.channel].feedback};
    }
    // Frame after frame, up to six slots at a time: each slot's frame waits on its last through
    // two table reads, so several side by side keep the processor busy (six go about a tenth
    // faster than four here; eight, spilling more, gain nothing on six). A self-modulated slot's
    // phases are always its own row.
    const unsigned from = segmentStart_;
    const unsigned to = from + n;
    unsigned k = 0;
    for (; k + 6 <= count; k += 6) {
        feedbackRun<6>(t, lane + k, from, to);
    }
    if (count - k == 5) {
        feedbackRun<5>(t, lane + k, from, to);
    } else if (count - k == 4) {
        feedbackRun<4>(t, lane + k, from, to);
    } else if (count - k == 3) {
        feedbackRun<3>(t, lane + k, from, to);
    } else if (count - k == 2) {
        feedbackRun<2>(t, lane + k, from, to);
    } else if (count - k == 1) {
        feedbackRun<1>(t, lane + k, from, to);
    }
    (void)chunks;
}

namespace {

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

    // A quarter at a time: one fill each, bar its first frames where a modulation of -1 can
    // still move the phase back into the quarter before. True when every output is 0.
    bool byQuarters(unsigned n, uint32_t accumulator, bool modulated) const {
        unsigned f = 0;
        int16_t any = 0;  // -1 once any output is
        const auto orOf = [&](unsigned from, unsigned to) {
            for (unsigned g = from; g < to; ++g) {
                any = static_cast<int16_t>(any | out[g]);
            }
        };
        if (feedback) {
            f = std::min(2u, n);
            signs(0, f, accumulator);
            orOf(0, f);
            accumulator += f * increment;
        }
        // The first quarter may be entered anywhere; every later one less than a step past its
        // start, and then it lasts `steps` frames or one more.
        const uint32_t steps = increment != 0 ? quarter / increment : 0;
        bool entered = false;
        while (f < n) {
            const uint32_t within = accumulator & (quarter - 1);
            const unsigned end =
                entered ? quarterEnd(f, n, within, steps) : firstQuarterEnd(f, n, within);
            unsigned g = f;
            if ((modulated || feedback) && within < quarterStart) {
                g = end;
                if (increment != 0) {
                    const uint32_t frames = (quarterStart - within + increment - 1) / increment;
                    g = std::min(end, f + frames);
                }
                signs(f, g - f, accumulator);
                orOf(f, g);
            }
            const int16_t sign = signIn(quarters, (accumulator >> 9) & 0x3FF);
            synth::fillInEights(out, g, end, sign);
            any = static_cast<int16_t>(any | (g < end ? sign : 0));
            accumulator += (end - f) * increment;
            f = end;
            entered = true;
        }
        return any == 0;
    }

    unsigned firstQuarterEnd(unsigned f, unsigned n, uint32_t within) const {
        if (increment == 0) {
            return n;
        }
        const uint32_t frames = (quarter - within + increment - 1) / increment;
        return frames < n - f ? f + frames : n;
    }

    unsigned quarterEnd(unsigned f, unsigned n, uint32_t within, uint32_t steps) const {
        if (increment == 0) {
            return n;
        }
        const uint32_t frames = steps * increment >= quarter - within ? steps : steps + 1;
        return frames < n - f ? f + frames : n;
    }
};

}  // namespace

// A silent slot's -1s from its accumulator. Its sign only changes where the phase enters a new
// quarter-wave, and a modulation of 0 or -1 (all a silent modulator, or its own silent outputs,
// can give) only matters on the frames that start a quarter; so each quarter is one fill, bar
// those first frames, and the frame it ends on comes from one division. Whatever a sounding
// modulator gives, and a self-modulated slot's first two frames (read off outputs from before
// the chunk, when it may still have been sounding), are taken frame by frame.
void Opl3Synth::runSilentOutputs(unsigned index, unsigned n, SlotChunk* chunks) {
    const Slot& slot = slots_[index];
    SlotChunk& chunk = chunks[index];
    const unsigned at = segmentStart_;
    const SlotChunk* modulator = slot.input == Input::Slot ? &chunks[slot.inputSlot] : nullptr;
    const bool modulated = modulator != nullptr && !modulator->zero;
    const bool modulatorSilent = !modulated || modulator->silent;
    const SilentRun run{rows_[index].out + 1 + at,
                        modulated ? rows_[slot.inputSlot].out + 1 + at : zeros_,
                        chunk.increment,
                        slot.waveform,
                        negativeQuarters(slot.waveform),
                        chunk.feedback ? 9u - channels_[slot.channel].feedback : 0u,
                        chunk.feedback,
                        slot.out,
                        slot.previousOut};
    // With quarters of only a few frames, frame by frame is quicker.
    if (!modulatorSilent || uint64_t{chunk.increment} * n > 16u * uint64_t{quarter}) {
        run.frameByFrame(n, chunk.accumulator);
        return;
    }
    chunk.zero = run.byQuarters(n, chunk.accumulator, modulated);
}

void Opl3Synth::runSlotOutputs(unsigned index, unsigned n, SlotChunk* chunks) {
    const synth::Tables& t = tables_;
    const Slot& slot = slots_[index];
    const SlotChunk& chunk = chunks[index];
    const unsigned at = segmentStart_;
    int16_t* out = rows_[index].out + 1 + at;
    const int16_t* modulation =
        slot.input == Input::Slot ? rows_[slot.inputSlot].out + 1 + at : zeros_;
    if (chunk.phase == nullptr) {
        runSilentOutputs(index, n, chunks);
        return;
    }
    if (!chunk.silent) {
        soundingOutputs(t, t.wave[slot.waveform], chunk.phase, modulation, rows_[index].level + at,
                        n, out);
    } else if (slot.waveform == 4) {
        silentAlternatingSigns(chunk.phase, modulation, n, out);
    } else {
        silentSigns(chunk.phase, modulation, n, out);
    }
}
