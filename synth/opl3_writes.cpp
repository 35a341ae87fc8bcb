// Writes as the block engine takes them: a write that lands among frames computed ahead sets
// back only the families it reaches, and one that changes nothing sets nothing back.
#include <cstring>

#include "synth/opl3_families.h"
#include "synth/opl3_registers.h"
#include "synth/opl3_synth.h"

// Where a write lands inside a block computed ahead, the families it changes go back to that
// frame first, and keep their state there as the point to go back to for the next write. A write
// that changes nothing (most of a player's writes put back the value a register has) sets
// nothing back.
void Opl3Synth::write(uint16_t reg, uint8_t value) {
    reg = static_cast<uint16_t>(reg & 0x1FF);
    if (handedOut_ < blockFrames_) {
        const WriteReach reach = reachOf(reg);
        if (reach.wholeChip || reach.families != 0) {
            if (changesNothing(reach, reg, value)) {
                return;
            }
        }
        if (reach.wholeChip) {
            settle();
        } else if (reach.families != 0) {
            leaveRest();
            for (unsigned family = 0; family < familyCount; ++family) {
                if (((reach.families >> family) & 1u) != 0) {
                    rewind(family, handedOut_);
                }
            }
            decode(reg, value);
            busy_ = static_cast<uint8_t>(busy_ | reach.families);
            uint64_t members = 0;
            for (unsigned family = 0; family < familyCount; ++family) {
                if (((reach.families >> family) & 1u) != 0) {
                    saveCheckpoint(family);
                    members |= synth::familyMap.slots[family];
                }
            }
            // A block that runs past a tremolo step holds only while nothing with AM sounds.
            if (blockPastTremolo_ && !tremoloUnheard(members)) {
                settle();
            }
            return;
        }
    }
    decode(reg, value);
}

// Decodes the write and tells whether the state it reaches came out as it was; if not, puts it
// back as it was. A write decodes from the registers' own state alone (what the frames move is
// only read by them), so one that changes nothing where the families stand changes nothing at any
// frame since their last write either.
bool Opl3Synth::changesNothing(WriteReach reach, uint16_t reg, uint8_t value) {
    // 0xBD reaches the drums' family and the globals.
    const uint8_t families =
        reach.wholeChip ? static_cast<uint8_t>(1u << synth::drumFamily) : reach.families;
    uint64_t slots = 0;
    uint32_t channels = 0;
    for (unsigned family = 0; family < familyCount; ++family) {
        if (((families >> family) & 1u) != 0) {
            slots |= synth::familyMap.slots[family];
            channels |= synth::familyMap.channels[family];
        }
    }
    // Raw bytes: arrays of the structs themselves would set every member up first.
    unsigned char slotsBefore[opl3::slotCount][sizeof(synth::Slot)];
    unsigned char channelsBefore[opl3::channelCount][sizeof(synth::Channel)];
    unsigned char globalsBefore[sizeof(synth::Globals)];
    std::memcpy(globalsBefore, &chip_.globals, sizeof chip_.globals);
    const uint8_t registerBefore = chip_.registers[reg];
    for (uint64_t m = slots; m != 0; m &= m - 1) {
        const unsigned s = static_cast<unsigned>(__builtin_ctzll(m));
        std::memcpy(slotsBefore[s], &chip_.slots[s], sizeof(synth::Slot));
    }
    for (uint32_t m = channels; m != 0; m &= m - 1) {
        const unsigned c = static_cast<unsigned>(__builtin_ctz(m));
        std::memcpy(channelsBefore[c], &chip_.channels[c], sizeof(synth::Channel));
    }
    decode(reg, value);
    bool same = std::memcmp(globalsBefore, &chip_.globals, sizeof chip_.globals) == 0;
    for (uint64_t m = slots; same && m != 0; m &= m - 1) {
        const unsigned s = static_cast<unsigned>(__builtin_ctzll(m));
        same = std::memcmp(slotsBefore[s], &chip_.slots[s], sizeof(synth::Slot)) == 0;
    }
    for (uint32_t m = channels; same && m != 0; m &= m - 1) {
        const unsigned c = static_cast<unsigned>(__builtin_ctz(m));
        same = std::memcmp(channelsBefore[c], &chip_.channels[c], sizeof(synth::Channel)) == 0;
    }
    if (!same) {
        for (uint64_t m = slots; m != 0; m &= m - 1) {
            const unsigned s = static_cast<unsigned>(__builtin_ctzll(m));
            std::memcpy(&chip_.slots[s], slotsBefore[s], sizeof(synth::Slot));
        }
        for (uint32_t m = channels; m != 0; m &= m - 1) {
            const unsigned c = static_cast<unsigned>(__builtin_ctz(m));
            std::memcpy(&chip_.channels[c], channelsBefore[c], sizeof(synth::Channel));
        }
        std::memcpy(&chip_.globals, globalsBefore, sizeof chip_.globals);
        chip_.registers[reg] = registerBefore;
    }
    return same;
}

// 0x105 and 0x008 only change how later writes decode; 0xBD moves the tremolo and vibrato
// depths of every slot, so it cuts the block.
Opl3Synth::WriteReach Opl3Synth::reachOf(uint16_t reg) {
    const unsigned bank = reg >> 8;
    const unsigned low = reg & 0xFF;
    const auto only = [](unsigned family) {
        return WriteReach{false, static_cast<uint8_t>(1u << family)};
    };
    switch (low & 0xE0) {
        case 0x00:
            return WriteReach{false, static_cast<uint8_t>(bank == 1 && low == 0x04 ? 0x3F : 0)};
        case 0x20:
        case 0x40:
        case 0x60:
        case 0x80:
        case 0xE0: {
            const unsigned inBank = opl3::slotOfOffset(low & 0x1F);
            return inBank == opl3::noSlot ? WriteReach{false, 0}
                                          : only(familyOfSlot(bank * opl3::slotsPerBank + inBank));
        }
        case 0xA0:
            if (bank == 0 && low == 0xBD) {
                return WriteReach{true, 0};
            }
            return (low & 0x0F) < opl3::channelsPerBank
                       ? only(familyOfChannel(bank * opl3::channelsPerBank + (low & 0x0F)))
                       : WriteReach{false, 0};
        case 0xC0:
            return low < 0xC0 + opl3::channelsPerBank
                       ? only(familyOfChannel(bank * opl3::channelsPerBank + (low & 0x0F)))
                       : WriteReach{false, 0};
        default:
            return WriteReach{false, 0};
    }
}

// The write into the register file, and what the engine keeps about it: the families it reaches
// are no longer known to be still, and the sums' terms are gathered again after a rewiring.
void Opl3Synth::decode(uint16_t reg, uint8_t value) {
    // 0xBD's rhythm switch and keys reach the drums' family.
    const WriteReach reach = reachOf(reg);
    const unsigned drums = reach.wholeChip ? 1u << synth::drumFamily : 0u;
    stillFamilies_ = static_cast<uint8_t>(stillFamilies_ & ~(reach.families | drums));
    if (synth::rewires(reg)) {
        mixer_.regather();
    }
    synth::decodeWrite(chip_, reg, value);
}
