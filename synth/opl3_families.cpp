// The families' part of the block engine: which family a slot or channel is in, whether a family
// (or the whole chip) can give nothing but 0 through a block, and each family's checkpoint, to go
// back to when a write lands among frames computed ahead.
#include "synth/opl3_families.h"

#include <algorithm>
#include <cstring>

#include "synth/opl3_phase.h"
#include "synth/opl3_synth.h"

using synth::Slot;

unsigned Opl3Synth::familyOfSlot(unsigned slot) {
    return synth::familyMap.ofSlot[slot];
}

unsigned Opl3Synth::familyOfChannel(unsigned channel) {
    return familyOfSlot(opl3::firstSlotOf(channel));
}

// A slot at rest whose phase stands still (at any vibrato position, as at position 0) where the
// wave is not negative, with its last outputs 0 (so that it modulates nothing, itself included):
// it gives 0 on every frame until a write.
bool Opl3Synth::slotStill(const Slot& slot) const {
    if (!synth::resting(slot) || slot.out != 0 || slot.previousOut != 0 ||
        synth::phaseIncrement(slot, chip_.channels[slot.channel], 0, 0) != 0) {
        return false;
    }
    const uint32_t p = (slot.accumulator >> 9) & 0x3FF;
    const unsigned w = slot.waveform;
    return !(((w == 0 || w == 6 || w == 7) && (p & 0x200) != 0) ||
             (w == 4 && (p & 0x300) == 0x100));
}

// Every slot of the family still, and no drums among them. Only a write or a step back to a
// checkpoint changes that of a still family (the vibrato cannot move a phase that stands: an
// F-number below 128 has no vibrato, and one above it never gives an increment of 0), so a
// family found still is taken as still until then.
bool Opl3Synth::familyStill(unsigned family, bool rhythm) {
    if (((stillFamilies_ >> family) & 1u) != 0) {
        return true;
    }
    // Nobody hears it: its outputs do not matter, only whether its envelopes move.
    if (((unheard_ >> family) & 1u) != 0) {
        return familyResting(family);
    }
    if (rhythm && family == synth::drumFamily) {
        return false;
    }
    const uint64_t members = synth::familyMap.slots[family];
    // Most families that move have their first slot sounding.
    if (!synth::resting(chip_.slots[__builtin_ctzll(members)])) {
        return false;
    }
    for (uint64_t m = members; m != 0; m &= m - 1) {
        if (!slotStill(chip_.slots[__builtin_ctzll(m)])) {
            return false;
        }
    }
    stillFamilies_ = static_cast<uint8_t>(stillFamilies_ | (1u << family));
    return true;
}

// The families none of whose channels are heard under a fixed mask, kept as the mask changes.
uint8_t Opl3Synth::familiesUnheardBy(uint32_t mask) {
    uint8_t unheard = 0;
    for (unsigned family = 0; family < familyCount; ++family) {
        if ((synth::familyMap.channels[family] & mask) == 0) {
            unheard = static_cast<uint8_t>(unheard | (1u << family));
        }
    }
    return unheard;
}

bool Opl3Synth::familyResting(unsigned family) const {
    for (uint64_t m = synth::familyMap.slots[family]; m != 0; m &= m - 1) {
        if (!synth::resting(chip_.slots[__builtin_ctzll(m)])) {
            return false;
        }
    }
    return true;
}

// True when no slot can give anything but 0 in the block.
bool Opl3Synth::chipAtRest() {
    for (unsigned family = 0; family < familyCount; ++family) {
        if (!familyStill(family, chip_.globals.rhythm)) {
            return false;
        }
    }
    return true;
}

// Families whose slots are all still through [from, to) are passed over: their outputs are 0,
// and nothing else of theirs moves. The
// rest are returned, to be computed.
uint8_t Opl3Synth::passStillFamilies(uint8_t families, unsigned from, unsigned to) {
    uint8_t moving = 0;
    for (unsigned family = 0; family < familyCount; ++family) {
        if (((families >> family) & 1u) == 0) {
            continue;
        }
        if (!familyStill(family, blockRhythm_)) {
            moving = static_cast<uint8_t>(moving | (1u << family));
            continue;
        }
        segmentStart_ = from;
        for (uint64_t m = synth::familyMap.slots[family]; m != 0; m &= m - 1) {
            const unsigned s = static_cast<unsigned>(__builtin_ctzll(m));
            zeroRow(s);
            restFrom_[s] = std::min<uint16_t>(restFrom_[s], static_cast<uint16_t>(from));
        }
        rendered_[family] = static_cast<uint16_t>(to);
    }
    return moving;
}

// One family's slots and channels as they stand at `frame` of the block, which is not before
// its checkpoint: computed on to there, or back to the checkpoint and on again.
void Opl3Synth::rewind(unsigned family, unsigned frame) {
    if (rendered_[family] == frame) {
        return;
    }
    if (rendered_[family] < frame) {
        renderFamilies(static_cast<uint8_t>(1u << family), rendered_[family], frame);
        return;
    }
    for (uint64_t m = synth::familyMap.slots[family]; m != 0; m &= m - 1) {
        const unsigned s = static_cast<unsigned>(__builtin_ctzll(m));
        chip_.slots[s] = checkpointSlots_[s];
        restFrom_[s] = checkpointRestFrom_[s];
    }
    for (uint32_t m = synth::familyMap.channels[family]; m != 0; m &= m - 1) {
        const unsigned c = static_cast<unsigned>(__builtin_ctz(m));
        if (std::memcmp(&chip_.channels[c], &checkpointChannels_[c], sizeof(synth::Channel)) != 0) {
            mixer_.regather();
        }
        chip_.channels[c] = checkpointChannels_[c];
    }
    if (family == synth::drumFamily) {
        rhythmPhases_.setCymbalBefore(checkpointCymbal_);
    }
    rendered_[family] = checkpointAt_[family];
    stillFamilies_ = static_cast<uint8_t>(stillFamilies_ & ~(1u << family));
    if (checkpointAt_[family] < frame) {
        renderFamilies(static_cast<uint8_t>(1u << family), checkpointAt_[family], frame);
    }
}

void Opl3Synth::saveCheckpoint(unsigned family) {
    for (uint64_t m = synth::familyMap.slots[family]; m != 0; m &= m - 1) {
        const unsigned s = static_cast<unsigned>(__builtin_ctzll(m));
        checkpointSlots_[s] = chip_.slots[s];
        checkpointRestFrom_[s] = restFrom_[s];
    }
    for (uint32_t m = synth::familyMap.channels[family]; m != 0; m &= m - 1) {
        const unsigned c = static_cast<unsigned>(__builtin_ctz(m));
        checkpointChannels_[c] = chip_.channels[c];
    }
    if (family == synth::drumFamily) {
        checkpointCymbal_ = rhythmPhases_.cymbalBefore();
    }
    checkpointAt_[family] = rendered_[family];
}
