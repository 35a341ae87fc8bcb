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

// A rhythm slot's outputs, from the phases its row holds. The modulated phases eight at a time in
// lanes, then the two table reads frame by frame (lanes would only take them apart and put them
// together again: no faster natively, and far slower in WebAssembly, whose lanes go one at a time).
// Calls run(from, to, level) for each stretch of frames of the segment at one level, for a
// chunk whose levels are not a row.
template <typename Chunk, typename Run>
void forEachLevel(const Chunk& chunk, unsigned n, Run run) {
    unsigned from = 0;
    auto level = chunk.firstLevel;
    for (unsigned k = 0; k < chunk.steps; ++k) {
        run(from, chunk.stepFrames[k], level);
        from = chunk.stepFrames[k];
        level = static_cast<uint16_t>(level + 8);
    }
    run(from, n, level);
}

void soundingOutputs(const synth::Tables& t, const uint16_t* wave, const uint16_t* phase,
                     const int16_t* modulation, const uint16_t* level, uint16_t constantLevel,
                     unsigned n, int16_t* out) {
    uint16_t at[synth::blockFramesMax + synth::lanes];
    for (unsigned f = 0; f < n; f += synth::lanes) {
        synth::Steps p;
        synth::Steps m;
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
template <bool levelRow>
void soundingFromAccumulator(const synth::Tables& t, const uint16_t* wave, uint32_t accumulator,
                             uint32_t start, uint32_t increment, const int16_t* modulation,
                             const uint16_t* level, uint16_t constantLevel, unsigned n,
                             int16_t* out) {
    const int16_t* output = t.output + (levelRow ? 0 : constantLevel);
    const uint32_t i = increment;
    synth::Accumulators low = {start, start + i, start + 2 * i, start + 3 * i};
    synth::Accumulators high = low + 4 * i;
    const uint32_t step = 8 * i;
    const auto phases = [&] {
        const synth::Accumulators lowPhases = (low >> 9) & 0x3FF;
        const synth::Accumulators highPhases = (high >> 9) & 0x3FF;
        synth::Sums first;
        synth::Sums second;
        std::memcpy(&first, &lowPhases, sizeof first);
        std::memcpy(&second, &highPhases, sizeof second);
        low += step;
        high += step;
        return synth::narrowClipped(first, second);
    };
    // Eight frames from modulation, level and out on.
    const auto eight = [&](synth::Lanes p, const int16_t* m, const uint16_t* l, int16_t* o) {
        const synth::Lanes at = (p + synth::lanesAt(m)) & 0x3FF;
        for (unsigned k = 0; k < synth::lanes; ++k) {
            const uint32_t entry = wave[static_cast<uint16_t>(at[k])];
            o[k] = levelRow ? output[entry + l[k]] : output[entry];
        }
    };
    unsigned f = 0;
    if (n >= synth::lanes) {
        synth::Lanes p = phases();
        p[0] = static_cast<int16_t>((accumulator >> 9) & 0x3FF);
        eight(p, modulation, level, out);
        for (f = synth::lanes; f + synth::lanes <= n; f += synth::lanes) {
            eight(phases(), modulation + f, levelRow ? level + f : level, out + f);
        }
    }
    for (; f < n; ++f) {
        const uint32_t a = f == 0 ? accumulator : start + f * i;
        const uint32_t entry = wave[((a >> 9) + static_cast<uint32_t>(modulation[f])) & 0x3FF];
        out[f] = levelRow ? output[entry + level[f]] : output[entry];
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

// Envelope and phase of one slot through the segment. False when its outputs are all 0 and have
// been written: a silent slot in a waveform without a negative half.
bool Opl3Synth::prepareSlot(unsigned index, unsigned n, uint32_t tremolo, unsigned vibratoPosition,
                            bool rhythm, SlotChunk* chunks) {
    const unsigned at = segmentStart_;
    Slot& slot = slots_[index];
    SlotChunk& chunk = chunks[index];
    const bool keyOn = slot.key != 0 && slot.egPhase == EgPhase::Release;
    const uint32_t increment = phaseIncrement(slot, vibratoPosition);
    chunk.feedback = hasFeedback(index);
    chunk.phase = nullptr;
    chunk.accumulator = slot.accumulator;
    chunk.start = keyOn ? 0u : slot.accumulator;
    chunk.increment = increment;
    if (atRest(index, increment, rhythm, chunks)) {
        zeroRow(index);
        chunk.increment = 0;
        chunk.silent = true;
        chunk.zero = true;
        chunk.level = nullptr;
        chunk.steps = 0;
        chunk.firstLevel = 0;
        return false;
    }
    const EnvelopeRun envelope =
        runEnvelope(slot, n, tremolo, keyOn, rows_[index].level + at, levelSteps_[index]);
    chunk.silent = envelope.silent;
    takeLevels(chunk, envelope, index);
    chunk.zero = false;
    if (rhythm &&
        (index == opl3::hiHatSlot || index == opl3::snareSlot || index == opl3::cymbalSlot)) {
        // The hi-hat's and cymbal's own phases have run in runRhythmPhases; the snare's runs on,
        // unheard.
        chunk.phase = rhythmPhase_[index == opl3::hiHatSlot   ? 0
                                   : index == opl3::snareSlot ? 1
                                                              : 2] +
                      at;
        if (index == opl3::snareSlot) {
            slot.accumulator = chunk.start + n * increment;
        }
    } else {
        slot.accumulator = chunk.start + n * increment;
    }
    if (chunk.silent && !hasNegativeHalf(slot.waveform)) {
        zeroRow(index);
        chunk.zero = true;
        return false;
    }
    zeroRows_ &= ~(uint64_t{1} << index);
    return true;
}

void Opl3Synth::takeLevels(SlotChunk& chunk, const EnvelopeRun& envelope, unsigned index) {
    chunk.level = envelope.steps == levelRow ? rows_[index].level + segmentStart_ : nullptr;
    chunk.stepFrames = levelSteps_[index];
    chunk.steps = envelope.steps == levelRow ? 0 : envelope.steps;
    chunk.firstLevel = envelope.level;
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
bool Opl3Synth::atRest(unsigned index, uint32_t increment, bool rhythm,
                       const SlotChunk* chunks) const {
    const Slot& slot = slots_[index];
    if (slot.key != 0 || slot.egPhase != EgPhase::Release || slot.rout != synth::routSilent ||
        chunks[index].feedback || (slot.input == Input::Slot && !chunks[slot.inputSlot].zero) ||
        (rhythm &&
         (index == opl3::hiHatSlot || index == opl3::snareSlot || index == opl3::cymbalSlot)) ||
        increment != 0) {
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
// on the one before through two table reads. So they go side by side, a slot a lane, up to eight
// lanes a group and up to three groups at once: the modulation of a group's slots (a multiply
// whose high half is the shift) and their phases from the accumulators in lanes, the table reads
// lane by lane, each group's and each slot's wait filled with the others' work. Levels come as a
// row of eight per frame, or as one row of eight for a stretch where no slot's level moves; the
// outputs go out as a row of eight per frame and are turned into each slot's own row eight frames
// at a time.
namespace {

constexpr unsigned pieceFrames = 64;  // frames of the lanes' rows of eight held at a time
constexpr unsigned maxGroups = (opl3::channelCount + synth::lanes - 1) / synth::lanes;

struct FeedbackLanes {
    synth::Lanes previous;  // each slot's output before its last
    synth::Lanes current;   // its last output
    synth::Lanes scale;  // 2^(feedback + 7): the product's high half is the sum >> (9 - feedback)
    synth::Lanes wave;   // where the slot's waveform starts in the table of all eight
    synth::Lanes phase;  // this frame's phases
    synth::Accumulators low;  // the next frame's accumulators, lanes 0-3 and 4-7
    synth::Accumulators high;
    synth::Accumulators lowStep;
    synth::Accumulators highStep;
    uint32_t* level;  // eight levels, then the next frame's `levelStep` entries on
    unsigned levelStep;
    // Where a slot's level steps up (levels not a row): by frame of the segment, the next one's
    // frame apart (past any segment when there is none left).
    const struct LevelStep* step;
    unsigned nextStep;
};

struct LevelStep {
    uint16_t frame;
    uint16_t lane;
};

inline synth::Lanes phasesOfLanes(synth::Accumulators low, synth::Accumulators high) {
    const synth::Accumulators lowPhases = (low >> 9) & 0x3FF;
    const synth::Accumulators highPhases = (high >> 9) & 0x3FF;
    synth::Sums first;
    synth::Sums second;
    std::memcpy(&first, &lowPhases, sizeof first);
    std::memcpy(&second, &highPhases, sizeof second);
    return synth::narrowClipped(first, second);
}

// n frames (up to pieceFrames) of `groups` groups of `count` lanes from frame `from` of the
// segment, the outputs of group g's frame from + f at out[g][f].
template <unsigned groups, unsigned count>
void runLanes(const synth::Tables& t, FeedbackLanes* lanes, unsigned from, unsigned n,
              synth::Lanes (*out)[pieceFrames]) {
    const uint16_t* waves = &t.wave[0][0];
    const int16_t* output = t.output;
    // The phases first, each group's frames in a row of eight, so that only the outputs and
    // each group's constants are held through the frames.
    synth::Lanes phases[groups][pieceFrames];
    for (unsigned g = 0; g < groups; ++g) {
        FeedbackLanes& x = lanes[g];
        for (unsigned f = 0; f < n; ++f) {
            phases[g][f] = x.phase;
            x.phase = phasesOfLanes(x.low, x.high);
            x.low += x.lowStep;
            x.high += x.highStep;
        }
    }
    synth::Lanes previous[groups];
    synth::Lanes current[groups];
    uint32_t* level[groups];
    for (unsigned g = 0; g < groups; ++g) {
        previous[g] = lanes[g].previous;
        current[g] = lanes[g].current;
        level[g] = lanes[g].level;
    }
    for (unsigned f = 0; f < n; ++f) {
#pragma GCC unroll 3
        for (unsigned g = 0; g < groups; ++g) {
            FeedbackLanes& x = lanes[g];
            if (x.nextStep == from + f) {
                for (; x.step->frame == from + f; ++x.step) {
                    level[g][x.step->lane] += 8;
                }
                x.nextStep = x.step->frame;
            }
            const synth::Lanes modulation = synth::multiplyHigh(previous[g] + current[g], x.scale);
            const synth::Lanes at = ((phases[g][f] + modulation) & 0x3FF) + x.wave;
            synth::Lanes next = current[g];
#pragma GCC unroll 8
            for (unsigned k = 0; k < count; ++k) {
                next[k] = output[uint32_t{waves[static_cast<uint16_t>(at[k])]} + level[g][k]];
            }
            out[g][f] = next;
            previous[g] = current[g];
            current[g] = next;
            level[g] += x.levelStep;
        }
    }
    for (unsigned g = 0; g < groups; ++g) {
        lanes[g].previous = previous[g];
        lanes[g].current = current[g];
        lanes[g].level = level[g];
    }
}

using LaneRun = void (*)(const synth::Tables&, FeedbackLanes*, unsigned, unsigned,
                         synth::Lanes (*)[pieceFrames]);
// By groups and lanes a group; two groups hold more than eight slots, three more than sixteen.
constexpr LaneRun laneRuns[maxGroups + 1][synth::lanes + 1] = {
    {},
    {nullptr, runLanes<1, 1>, runLanes<1, 2>, runLanes<1, 3>, runLanes<1, 4>, runLanes<1, 5>,
     runLanes<1, 6>, runLanes<1, 7>, runLanes<1, 8>},
    {nullptr, nullptr, nullptr, nullptr, nullptr, runLanes<2, 5>, runLanes<2, 6>, runLanes<2, 7>,
     runLanes<2, 8>},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, runLanes<3, 6>, runLanes<3, 7>,
     runLanes<3, 8>},
};

}  // namespace

// A few frames (as writes one at a time leave between them), where the lanes' set-up would cost
// more than the frames: each frame of every slot in turn, straight into its row.
void Opl3Synth::runFeedbackFrames(const uint8_t* indices, unsigned count, unsigned n,
                                  const SlotChunk* chunks) {
    const synth::Tables& t = tables_;
    const unsigned from = segmentStart_;
    struct Lane {
        int16_t* out;
        const uint16_t* wave;
        uint32_t accumulator;
        uint32_t start;
        uint32_t increment;
        int32_t scale;
        int32_t previous;
        int32_t current;
        uint16_t level;
        const SlotChunk* chunk;
    } lanes[opl3::channelCount];
    for (unsigned k = 0; k < count; ++k) {
        const unsigned index = indices[k];
        const Slot& slot = slots_[index];
        const SlotChunk& chunk = chunks[index];
        lanes[k] = Lane{rows_[index].out + 1 + from,
                        t.wave[slot.waveform],
                        chunk.accumulator,
                        chunk.start,
                        chunk.increment,
                        int32_t{1} << channels_[slot.channel].feedback,
                        slot.previousOut,
                        slot.out,
                        chunk.firstLevel,
                        &chunk};
    }
    for (unsigned f = 0; f < n; ++f) {
        for (unsigned k = 0; k < count; ++k) {
            Lane& l = lanes[k];
            const SlotChunk& chunk = *l.chunk;
            uint32_t level = l.level;
            if (chunk.level != nullptr) {
                level = chunk.level[f];
            } else {
                for (unsigned j = 0; j < chunk.steps && chunk.stepFrames[j] <= f; ++j) {
                    level += 8;
                }
            }
            const int32_t modulation = ((l.previous + l.current) * l.scale) >> 9;
            const uint32_t a = f == 0 ? l.accumulator : l.start + f * l.increment;
            l.previous = l.current;
            l.current =
                t.output[l.wave[((a >> 9) + static_cast<uint32_t>(modulation)) & 0x3FF] + level];
            l.out[f] = static_cast<int16_t>(l.current);
        }
    }
}

void Opl3Synth::runFeedbackSlots(const uint8_t* indices, unsigned count, unsigned n,
                                 const SlotChunk* chunks) {
    if (count == 0) {
        return;
    }
    if (n < 16) {
        runFeedbackFrames(indices, count, n, chunks);
        return;
    }
    const synth::Tables& t = tables_;
    const unsigned from = segmentStart_;
    // As many groups as eight lanes need, the slots shared out evenly among them (the last group
    // may have a lane to spare, which computes nothing anybody reads).
    const unsigned groups = (count + synth::lanes - 1) / synth::lanes;
    const unsigned perGroup = (count + groups - 1) / groups;
    FeedbackLanes lanes[maxGroups] = {};
    uint32_t levels[maxGroups][synth::lanes] = {};
    bool levelRows = false;
    for (unsigned k = 0; k < count; ++k) {
        const unsigned index = indices[k];
        const Slot& slot = slots_[index];
        const SlotChunk& chunk = chunks[index];
        FeedbackLanes& x = lanes[k / perGroup];
        const unsigned lane = k % perGroup;
        x.previous[lane] = slot.previousOut;
        x.current[lane] = slot.out;
        x.scale[lane] = static_cast<int16_t>(1 << (channels_[slot.channel].feedback + 7));
        x.wave[lane] = static_cast<int16_t>(slot.waveform * 1024);
        x.phase[lane] = static_cast<int16_t>((chunk.accumulator >> 9) & 0x3FF);
        (lane < 4 ? x.low : x.high)[lane % 4] = chunk.start + chunk.increment;
        (lane < 4 ? x.lowStep : x.highStep)[lane % 4] = chunk.increment;
        levels[k / perGroup][lane] = chunk.firstLevel;
        levelRows = levelRows || chunk.level != nullptr;
    }
    int16_t* outRows[opl3::channelCount];
    for (unsigned k = 0; k < count; ++k) {
        outRows[k] = rows_[indices[k]].out + 1 + from;
    }
    // Where any slot's levels are a row, every slot's are made one, to go as rows of eight.
    if (levelRows) {
        for (unsigned k = 0; k < count; ++k) {
            const SlotChunk& chunk = chunks[indices[k]];
            if (chunk.level == nullptr) {
                uint16_t* row = rows_[indices[k]].level + from;
                forEachLevel(chunk, n, [&](unsigned a, unsigned b, uint16_t level) {
                    synth::fillInEights(row, a, b, level);
                });
            }
        }
    }
    const LaneRun run = laneRuns[groups][perGroup];
    synth::Lanes out[maxGroups][pieceFrames];
    uint32_t rowsOfEight[maxGroups][pieceFrames][synth::lanes];
    // Each group's level steps in frame order.
    LevelStep steps[maxGroups][synth::lanes * maxLevelSteps + 1];
    constexpr uint16_t noStep = 0xFFFF;
    if (!levelRows) {
        for (unsigned g = 0; g < groups; ++g) {
            const unsigned first = g * perGroup;
            const unsigned last = std::min(count, first + perGroup);
            unsigned taken[synth::lanes] = {};
            LevelStep* step = steps[g];
            for (;;) {
                unsigned lane = synth::lanes;
                unsigned frame = n;
                for (unsigned k = first; k < last; ++k) {
                    const SlotChunk& chunk = chunks[indices[k]];
                    if (taken[k - first] < chunk.steps &&
                        chunk.stepFrames[taken[k - first]] < frame) {
                        frame = chunk.stepFrames[taken[k - first]];
                        lane = k - first;
                    }
                }
                if (lane == synth::lanes) {
                    break;
                }
                *step++ = LevelStep{static_cast<uint16_t>(frame), static_cast<uint16_t>(lane)};
                ++taken[lane];
            }
            *step = LevelStep{noStep, 0};
            lanes[g].level = levels[g];
            lanes[g].levelStep = 0;
            lanes[g].step = steps[g];
            lanes[g].nextStep = steps[g][0].frame;
        }
    }
    // The lanes no slot takes stay 0 (set here once: a fill of the whole array in the loop costs
    // more than the transposition).
    synth::Lanes columns[synth::lanes] = {};
    for (unsigned piece = 0; piece < n; piece += pieceFrames) {
        const unsigned frames = std::min(pieceFrames, n - piece);
        if (levelRows) {
            for (unsigned g = 0; g < groups; ++g) {
                for (unsigned f = 0; f < frames; f += synth::lanes) {
                    for (unsigned lane = 0; lane < perGroup && g * perGroup + lane < count;
                         ++lane) {
                        const unsigned index = indices[g * perGroup + lane];
                        columns[lane] =
                            synth::lanesAt(reinterpret_cast<const int16_t*>(rows_[index].level) +
                                           from + piece + f);
                    }
                    synth::Lanes rows[synth::lanes];
                    synth::transpose(columns, rows);
                    for (unsigned j = 0; j < synth::lanes; ++j) {
                        synth::Steps row;
                        std::memcpy(&row, &rows[j], sizeof row);
                        const auto wide = __builtin_convertvector(row, synth::WideSteps);
                        std::memcpy(rowsOfEight[g][f + j], &wide, sizeof wide);
                    }
                }
                lanes[g].level = rowsOfEight[g][0];
                lanes[g].levelStep = synth::lanes;
                lanes[g].step = nullptr;
                lanes[g].nextStep = noStep;
            }
        }
        run(t, lanes, piece, frames, out);
        // The rows of eight back into each slot's row, eight frames at a time.
        for (unsigned g = 0; g < groups; ++g) {
            const unsigned taking = std::min(perGroup, count - g * perGroup);
            int16_t* const* const to = outRows + g * perGroup;
            for (unsigned f = 0; f < frames; f += synth::lanes) {
                synth::Lanes rows[synth::lanes];
                std::memcpy(rows, out[g] + f, sizeof rows);
                synth::Lanes slotRows[synth::lanes];
                synth::transpose(rows, slotRows);
                if (frames - f >= synth::lanes) {
                    for (unsigned lane = 0; lane < taking; ++lane) {
                        std::memcpy(to[lane] + piece + f, &slotRows[lane], sizeof slotRows[lane]);
                    }
                } else {
                    for (unsigned lane = 0; lane < taking; ++lane) {
                        for (unsigned j = 0; j < frames - f; ++j) {
                            to[lane][piece + f + j] = slotRows[lane][j];
                        }
                    }
                }
            }
        }
    }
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
            synth::fillInEights(out, f, end, sign);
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
    if (!modulatorSilent || uint64_t{chunk.increment} * 4 > quarter) {
        run.frameByFrame(n, chunk.accumulator);
        return;
    }
    chunk.zero = run.byRuns(n, chunk.accumulator, modulated);
}

void Opl3Synth::runSlotOutputs(unsigned index, unsigned n, SlotChunk* chunks) {
    const synth::Tables& t = tables_;
    const Slot& slot = slots_[index];
    const SlotChunk& chunk = chunks[index];
    const unsigned at = segmentStart_;
    int16_t* out = rows_[index].out + 1 + at;
    const int16_t* modulation =
        slot.input == Input::Slot ? rows_[slot.inputSlot].out + 1 + at : zeros_;
    const uint16_t* wave = t.wave[slot.waveform];
    if (chunk.silent) {
        if (chunk.phase == nullptr) {
            runSilentOutputs(index, n, chunks);
        } else if (slot.waveform == 4) {
            silentAlternatingSigns(chunk.phase, modulation, n, out);
        } else {
            silentSigns(chunk.phase, modulation, n, out);
        }
        return;
    }
    if (chunk.level != nullptr) {
        if (chunk.phase == nullptr) {
            soundingFromAccumulator<true>(t, wave, chunk.accumulator, chunk.start, chunk.increment,
                                          modulation, chunk.level, 0, n, out);
        } else {
            soundingOutputs(t, wave, chunk.phase, modulation, chunk.level, 0, n, out);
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
            soundingOutputs(t, wave, chunk.phase + a, modulation + a, nullptr, level, b - a,
                            out + a);
        }
    });
}
