// The phase generator: how far a slot's phase moves each frame, and the drums' phases in rhythm
// mode, made of bits of the hi-hat's and the top cymbal's own phases and the noise register.
#ifndef FMTUNE_SYNTH_OPL3_PHASE_H
#define FMTUNE_SYNTH_OPL3_PHASE_H

#include <cstdint>

#include "synth/opl3_block_clocks.h"
#include "synth/opl3_chip_state.h"

namespace synth {

// The accumulator's step each frame (the wave is read at its bits 9..18), with the vibrato of
// this position.
inline uint32_t phaseIncrement(const Slot& slot, const Channel& ch, unsigned vibratoPosition,
                               unsigned vibratoShift) {
    uint32_t fnum = ch.fnum;
    if (slot.vibrato) {
        uint32_t range = (fnum >> 7) & 7;
        if ((vibratoPosition & 3) == 0) {
            range = 0;
        } else if (vibratoPosition & 1) {
            range >>= 1;
        }
        range >>= vibratoShift;
        fnum = (vibratoPosition & 4) ? fnum - range : fnum + range;
    }
    return (((fnum << ch.block) >> 1) * slot.multiplier) >> 1;
}

class RhythmPhases {
  public:
    enum Drum : unsigned { HiHat, Snare, Cymbal };

    // Frames [from, from + n) of the block: the hi-hat's and cymbal's own phases run on (with
    // their increments, a key-on restarting them after the first frame), then the three drums'.
    void run(Slot& hiHat, uint32_t hiHatIncrement, Slot& cymbal, uint32_t cymbalIncrement,
             const BlockClocks& clocks, unsigned from, unsigned n);
    // A drum's phases, by frame of the block.
    const uint16_t* phases(Drum drum) const { return phase_[drum]; }

    // The cymbal's phase in the last frame run, whose bits the hi-hat reads next.
    uint16_t cymbalBefore() const { return cymbalBefore_; }
    void setCymbalBefore(uint16_t phase) { cymbalBefore_ = phase; }

  private:
    uint16_t cymbalBefore_ = 0;
    uint16_t hiHatOwn_[blockFramesMax + 8];
    uint16_t cymbalOwn_[blockFramesMax + 8];
    uint16_t phase_[3][blockFramesMax + 8];
};

}  // namespace synth

#endif
