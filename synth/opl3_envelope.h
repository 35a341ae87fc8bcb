// The envelope generator over one segment of a block, for one slot: the attenuation each frame's
// output uses (as level * 8, ready to add to a wave entry), and rout moved as the chip moves it.
#ifndef FMTUNE_SYNTH_OPL3_ENVELOPE_H
#define FMTUNE_SYNTH_OPL3_ENVELOPE_H

#include <cstdint>

#include "synth/opl3_block_clocks.h"
#include "synth/opl3_chip_state.h"
#include "synth/opl3_tables.h"

namespace synth {

// The levels of a slot's frames through the segment: one for all of them, one that rises by a
// step (8) at a few frames, or a row. Silent: at 72 dB down or more all through, so that its
// outputs are only signs.
constexpr unsigned maxLevelSteps = 16;
constexpr uint8_t levelRow = 0xFF;
struct EnvelopeRun {
    bool silent;
    uint8_t steps;   // up to maxLevelSteps frames of stepFrames, or levelRow: the row written
    uint16_t level;  // frame 0's
};

// Frames [from, from + n) of the block; `level` and `stepFrames` count from the segment's
// start. A key-on is taken on its first frame.
EnvelopeRun runEnvelope(const Tables& t, BlockClocks& clocks, unsigned from, Slot& slot, unsigned n,
                        uint32_t tremolo, bool keyOn, uint16_t* level, uint16_t* stepFrames);

}  // namespace synth

#endif
