#include "synth/opl3_phase.h"

#include "synth/opl3_lanes.h"

namespace synth {

namespace {

inline unsigned bit(uint32_t v, unsigned n) {
    return (v >> n) & 1u;
}

// The hi-hat and top cymbal's shared phase bit, from the hi-hat's and the cymbal's phases.
inline uint32_t rhythmBit(uint32_t hiHat, uint32_t cymbal) {
    return (bit(hiHat, 2) ^ bit(hiHat, 7)) | (bit(hiHat, 3) ^ bit(cymbal, 5)) |
           (bit(cymbal, 3) ^ bit(cymbal, 5));
}

// The 10-bit phase each frame reads, taken before the accumulator moves; a key-on restarts the
// accumulator after frame 0 has read it.
void runPhase(Slot& slot, uint32_t increment, unsigned n, uint16_t* phase) {
    const bool keyOn = slot.key != 0 && slot.egPhase == EgPhase::Release;
    const uint32_t start = keyOn ? 0u : slot.accumulator;
    phasesOf(start, increment, n, phase);
    phase[0] = static_cast<uint16_t>((slot.accumulator >> 9) & 0x3FF);
    slot.accumulator = start + n * increment;
}

}  // namespace

void RhythmPhases::run(Slot& hiHat, uint32_t hiHatIncrement, Slot& cymbal, uint32_t cymbalIncrement,
                       const BlockClocks& clocks, unsigned from, unsigned n) {
    runPhase(hiHat, hiHatIncrement, n, hiHatOwn_ + from);
    runPhase(cymbal, cymbalIncrement, n, cymbalOwn_ + from);
    uint32_t cymbalBefore = cymbalBefore_;
    for (unsigned f = from; f < from + n; ++f) {
        const uint32_t h = hiHatOwn_[f];
        const uint32_t c = cymbalOwn_[f];
        const uint32_t noise = clocks.noise(f);
        const uint32_t x = rhythmBit(h, cymbalBefore);
        phase_[HiHat][f] =
            static_cast<uint16_t>((x << 9) | ((x ^ bit(noise, opl3::hiHatSlot)) ? 0xD0u : 0x34u));
        const uint32_t h8 = bit(h, 8);
        phase_[Snare][f] =
            static_cast<uint16_t>((h8 << 9) | ((h8 ^ bit(noise, opl3::snareSlot)) << 8));
        phase_[Cymbal][f] = static_cast<uint16_t>((rhythmBit(h, c) << 9) | 0x80u);
        cymbalBefore = c;
    }
    cymbalBefore_ = cymbalOwn_[from + n - 1];
}

}  // namespace synth
