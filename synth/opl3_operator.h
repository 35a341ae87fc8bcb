// The operators' outputs, frame by frame from each slot's phase plus its modulation and its
// envelope's attenuation, by kind of slot: sounding ones read arrays (opl3_sounding_slots), the
// self-modulated ones must go frame after frame (opl3_feedback_slots), and one 72 dB or more down
// has no size left, only the sign of its half-wave (opl3_silent_slots).
#ifndef FMTUNE_SYNTH_OPL3_OPERATOR_H
#define FMTUNE_SYNTH_OPL3_OPERATOR_H

#include <cstdint>

#include "synth/opl3_chip_state.h"
#include "synth/opl3_tables.h"

namespace synth {

// What a slot's outputs need through a segment: where its phases come from (a rhythm slot's
// row, or its accumulator: frame 0 reads `accumulator`, frame f > 0 start + f * increment), its
// levels (a row, or one that rises by a step at a few frames), whether it is silent, and whether
// its outputs came out all 0 (so that a slot it modulates is not modulated at all).
struct SlotChunk {
    const uint16_t* phase;
    uint32_t accumulator;
    uint32_t start;
    uint32_t increment;
    const uint16_t* level;       // the levels' row, or nullptr: see the next three
    const uint16_t* stepFrames;  // the frames from which the level is one step higher
    uint16_t firstLevel;
    uint8_t steps;
    bool silent;
    bool zero;
    bool feedback;  // modulated by its own outputs
};

// Calls run(from, to, level) for each stretch of frames of the segment at one level, for a
// chunk whose levels are not a row.
template <typename Run>
void forEachLevel(const SlotChunk& chunk, unsigned n, Run run) {
    unsigned from = 0;
    auto level = chunk.firstLevel;
    for (unsigned k = 0; k < chunk.steps; ++k) {
        run(from, chunk.stepFrames[k], level);
        from = chunk.stepFrames[k];
        level = static_cast<uint16_t>(level + 8);
    }
    run(from, n, level);
}

// The quarter-waves (phase bits 8..9) in which a silent slot outputs -1, as a mask by quarter:
// the second half for waveforms 0, 6 and 7, only the second quarter for waveform 4.
inline unsigned negativeQuarters(unsigned waveform) {
    return waveform == 4 ? 0x2u : 0xCu;
}

inline int16_t signIn(unsigned quarters, uint32_t phase) {
    return static_cast<int16_t>(-static_cast<int32_t>((quarters >> ((phase >> 8) & 3u)) & 1u));
}

// Waveforms 1, 2, 3 and 5 have no negative half: silent, they give 0.
inline bool hasNegativeHalf(unsigned waveform) {
    return waveform == 0 || waveform == 4 || waveform == 6 || waveform == 7;
}

// A sounding slot's n outputs, modulated by `modulation` (zeros for none).
void soundingOutputs(const Tables& t, const SlotChunk& chunk, unsigned waveform,
                     const int16_t* modulation, unsigned n, int16_t* out);

// A silent slot: its outputs, what modulates it and its last two outputs before the segment.
struct SilentSlot {
    int16_t* out;
    const int16_t* modulation;  // zeros where nothing modulates it
    bool modulated;             // by a slot whose outputs are not all 0
    bool modulatorSounds;       // ... and not silent either
    unsigned waveform;
    unsigned feedback;  // 1..7 when modulated by its own outputs, else 0
    int32_t lastOut;
    int32_t beforeLast;
};
// Its n outputs; true when they are known to be all 0.
bool silentOutputs(const SlotChunk& chunk, const SilentSlot& slot, unsigned n);

// A sounding slot modulated by its own outputs.
struct FeedbackSlot {
    const SlotChunk* chunk;
    int16_t* out;
    uint16_t* levelRow;  // room for its levels as a row, should they be wanted so
    int16_t lastOut;
    int16_t beforeLast;
    unsigned feedback;  // 1..7
    unsigned waveform;
};
void feedbackOutputs(const Tables& t, const FeedbackSlot* slots, unsigned count, unsigned n);

}  // namespace synth

#endif
