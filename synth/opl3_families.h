// The synth's eight families of slots: a bank's three 4-op pairs (slots k, k + 3, k + 6, k + 9:
// channels k and k + 3), and its channels 6..8 with the drums (slots 12..17). No family ever
// reads another's slots, so each can be set back, computed or left at rest on its own.
#ifndef FMTUNE_SYNTH_OPL3_FAMILIES_H
#define FMTUNE_SYNTH_OPL3_FAMILIES_H

#include <cstdint>

#include "chip/opl3_registers.h"
#include "synth/opl3_chip_state.h"

namespace synth {

constexpr unsigned familyByFormula(unsigned slot) {
    return slot % opl3::slotsPerBank < 12
               ? slot / opl3::slotsPerBank * 3 + slot % opl3::slotsPerBank % 3
               : 6 + slot / opl3::slotsPerBank;
}

struct FamilyMap {
    uint8_t ofSlot[opl3::slotCount];
    uint64_t slots[8];     // bit s: slot s
    uint32_t channels[8];  // bit c: channel c
    uint64_t all;          // every slot
};

constexpr FamilyMap makeFamilyMap() {
    FamilyMap m{};
    for (unsigned s = 0; s < opl3::slotCount; ++s) {
        m.ofSlot[s] = static_cast<uint8_t>(familyByFormula(s));
        m.slots[m.ofSlot[s]] |= uint64_t{1} << s;
        m.all |= uint64_t{1} << s;
    }
    for (unsigned c = 0; c < opl3::channelCount; ++c) {
        m.channels[familyByFormula(opl3::firstSlotOf(c))] |= uint32_t{1} << c;
    }
    return m;
}

constexpr FamilyMap familyMap = makeFamilyMap();
constexpr unsigned drumFamily = 6;  // bank 0's channels 6..8

// Run out, with no key to wake it.
inline bool resting(const Slot& slot) {
    return slot.key == 0 && slot.egPhase == EgPhase::Release && slot.rout == routSilent;
}

constexpr uint16_t notResting = blockFramesMax + 1;  // past any block

}  // namespace synth

#endif
