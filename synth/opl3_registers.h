// The register file: what the register writes leave in the chip, decoded for the frames to read
// (the slots' and channels' settings and how the slots are connected), with the last value of
// every register.
#ifndef FMTUNE_SYNTH_OPL3_REGISTERS_H
#define FMTUNE_SYNTH_OPL3_REGISTERS_H

#include <cstdint>

#include "synth/opl3_chip_state.h"

namespace synth {

struct ChipState {
    uint8_t registers[512];
    Slot slots[opl3::slotCount];
    Channel channels[opl3::channelCount];
    Globals globals;
};

// Every register 0, every channel a 2-op FM channel with both outputs on.
void powerOn(ChipState& chip);

// One write, reg 0x000..0x1FF (bit 8: the second bank).
void decodeWrite(ChipState& chip, uint16_t reg, uint8_t value);

// The writes that can change which slots a channel adds to the sums, or its output enables.
inline bool rewires(uint16_t reg) {
    const unsigned low = reg & 0xFF;
    return reg == opl3::fourOperatorEnable || reg == opl3::rhythmAndDepth ||
           (low >= opl3::feedbackConnectionGroup &&
            low < opl3::feedbackConnectionGroup + opl3::channelsPerBank);
}

}  // namespace synth

#endif
