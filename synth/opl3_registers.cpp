// Register writes: each one decodes into the slot, channel or global state the frames read.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "synth/opl3_families.h"
#include "synth/opl3_synth.h"
#include "synth/opl3_tables.h"

using synth::Channel;
using synth::Input;
using synth::Slot;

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
            decodeWrite(reg, value);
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
    decodeWrite(reg, value);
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
    std::memcpy(globalsBefore, &globals_, sizeof globals_);
    const uint8_t registerBefore = registers_[reg];
    for (uint64_t m = slots; m != 0; m &= m - 1) {
        const unsigned s = static_cast<unsigned>(__builtin_ctzll(m));
        std::memcpy(slotsBefore[s], &slots_[s], sizeof(synth::Slot));
    }
    for (uint32_t m = channels; m != 0; m &= m - 1) {
        const unsigned c = static_cast<unsigned>(__builtin_ctz(m));
        std::memcpy(channelsBefore[c], &channels_[c], sizeof(synth::Channel));
    }
    decodeWrite(reg, value);
    bool same = std::memcmp(globalsBefore, &globals_, sizeof globals_) == 0;
    for (uint64_t m = slots; same && m != 0; m &= m - 1) {
        const unsigned s = static_cast<unsigned>(__builtin_ctzll(m));
        same = std::memcmp(slotsBefore[s], &slots_[s], sizeof(synth::Slot)) == 0;
    }
    for (uint32_t m = channels; same && m != 0; m &= m - 1) {
        const unsigned c = static_cast<unsigned>(__builtin_ctz(m));
        same = std::memcmp(channelsBefore[c], &channels_[c], sizeof(synth::Channel)) == 0;
    }
    if (!same) {
        for (uint64_t m = slots; m != 0; m &= m - 1) {
            const unsigned s = static_cast<unsigned>(__builtin_ctzll(m));
            std::memcpy(&slots_[s], slotsBefore[s], sizeof(synth::Slot));
        }
        for (uint32_t m = channels; m != 0; m &= m - 1) {
            const unsigned c = static_cast<unsigned>(__builtin_ctz(m));
            std::memcpy(&channels_[c], channelsBefore[c], sizeof(synth::Channel));
        }
        std::memcpy(&globals_, globalsBefore, sizeof globals_);
        registers_[reg] = registerBefore;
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

void Opl3Synth::decodeWrite(uint16_t reg, uint8_t value) {
    registers_[reg] = value;
    // 0xBD's rhythm switch and keys reach the drums' family.
    const WriteReach reach = reachOf(reg);
    const unsigned drums = reach.wholeChip ? 1u << synth::drumFamily : 0u;
    stillFamilies_ = static_cast<uint8_t>(stillFamilies_ & ~(reach.families | drums));
    const unsigned bank = reg >> 8;
    const unsigned low = reg & 0xFF;

    switch (low & 0xE0) {
        case 0x00:
            if (reg == opl3::fourOperatorEnable) {
                writePairs(value);
            } else if (reg == opl3::opl3Enable) {
                globals_.opl3Mode = opl3::opl3ModeOf(value);
            } else if (reg == opl3::noteSelect) {
                globals_.noteSelect = opl3::noteSelectOf(value);
            }
            return;
        case opl3::operatorFlagsGroup:
        case opl3::operatorLevelGroup:
        case opl3::attackDecayGroup:
        case opl3::sustainReleaseGroup:
        case opl3::waveformGroup: {
            const unsigned inBank = opl3::slotOfOffset(low & 0x1F);
            if (inBank == opl3::noSlot) {
                return;
            }
            writeSlot(slots_[bank * opl3::slotsPerBank + inBank], low & 0xE0, value);
            return;
        }
        case opl3::frequencyLowGroup:  // and the key-block group above it
            if (reg == opl3::rhythmAndDepth) {
                writeRhythm(value);
            } else if ((low & 0x0F) < opl3::channelsPerBank) {
                writeFrequency(bank * opl3::channelsPerBank + (low & 0x0F), low & 0xF0, value);
            }
            return;
        case opl3::feedbackConnectionGroup:
            if (low < opl3::feedbackConnectionGroup + opl3::channelsPerBank) {
                writeConnection(bank * opl3::channelsPerBank + (low & 0x0F), value);
            }
            return;
        default:
            return;
    }
}

void Opl3Synth::writeSlot(Slot& slot, unsigned group, uint8_t value) {
    switch (group) {
        case opl3::operatorFlagsGroup:
            writeSlotFlags(slot, value);
            break;
        case opl3::operatorLevelGroup:
            writeSlotLevel(slot, value);
            break;
        case opl3::attackDecayGroup:
            writeSlotAttackDecay(slot, value);
            break;
        case opl3::sustainReleaseGroup:
            writeSlotSustainRelease(slot, value);
            break;
        default:
            writeSlotWaveform(slot, value);
            break;
    }
}

void Opl3Synth::writeSlotFlags(Slot& slot, uint8_t value) {
    slot.tremolo = opl3::tremoloOf(value);
    slot.vibrato = opl3::vibratoOf(value);
    slot.sustained = opl3::sustainedOf(value);
    slot.keyScaleRate = opl3::keyScaleRateOf(value);
    slot.multiplier = synth::doubledMultiplier[opl3::multiplierOf(value)];
    refreshRates(slot);
}

void Opl3Synth::writeSlotLevel(Slot& slot, uint8_t value) {
    slot.keyScaleLevel = opl3::keyScaleLevelOf(value);
    slot.totalLevel = opl3::totalLevelOf(value);
    refreshFixedLevel(slot);
}

void Opl3Synth::writeSlotAttackDecay(Slot& slot, uint8_t value) {
    slot.attack = opl3::attackOf(value);
    slot.decay = opl3::decayOf(value);
    refreshRates(slot);
}

void Opl3Synth::writeSlotSustainRelease(Slot& slot, uint8_t value) {
    const uint8_t level = opl3::sustainLevelOf(value);
    slot.sustainLevel = level == 15 ? 31 : level;
    slot.release = opl3::releaseOf(value);
    refreshRates(slot);
}

// The third waveform bit only exists while the chip is in OPL3 mode; what was stored stays.
void Opl3Synth::writeSlotWaveform(Slot& slot, uint8_t value) {
    slot.waveform = opl3::waveformOf(value, globals_.opl3Mode);
}

// Key-scale level falls by 3 dB per octave below the top (block 8 would be the table itself),
// and never below 0.
void Opl3Synth::refreshRates(Slot& slot) {
    const unsigned keyScale = channels_[slot.channel].keyScale >> (slot.keyScaleRate ? 0 : 2);
    const auto rate = [&](unsigned reg) {
        return static_cast<uint8_t>(reg == 0 ? synth::stoppedRate
                                             : std::min(keyScale + 4 * reg, 63u));
    };
    slot.attackRate = rate(slot.attack);
    slot.decayRate = rate(slot.decay);
    slot.sustainRate = rate(slot.sustained ? 0 : slot.release);
    slot.releaseRate = rate(slot.release);
    slot.instantAttack = (std::min(keyScale + 4u * slot.attack, 63u) >> 2) == 15;
}

void Opl3Synth::refreshFixedLevel(Slot& slot) {
    refreshRates(slot);
    const Channel& ch = channels_[slot.channel];
    const int scaled = synth::keyScaleLevelTable[ch.fnum >> 6] * 4 - (8 - ch.block) * 32;
    const unsigned keyScaleLevel = scaled > 0 ? static_cast<unsigned>(scaled) : 0u;
    slot.fixedLevel = static_cast<uint16_t>(
        slot.totalLevel * 4u + (keyScaleLevel >> synth::keyScaleLevelShift[slot.keyScaleLevel]));
}

void Opl3Synth::setFrequency(unsigned channel, uint16_t fnum, uint8_t block) {
    Channel& ch = channels_[channel];
    ch.fnum = fnum;
    ch.block = block;
    const unsigned noteBit = (fnum >> (globals_.noteSelect ? 8 : 9)) & 1u;
    ch.keyScale = static_cast<uint8_t>(block * 2u + noteBit);
    const unsigned first = opl3::firstSlotOf(channel);
    refreshFixedLevel(slots_[first]);
    refreshFixedLevel(slots_[first + 3]);
}

void Opl3Synth::setKey(unsigned channel, bool on) {
    const unsigned first = opl3::firstSlotOf(channel);
    for (unsigned s : {first, first + 3}) {
        slots_[s].key = static_cast<uint8_t>(on ? slots_[s].key | synth::keyByChannel
                                                : slots_[s].key & ~synth::keyByChannel);
    }
}

bool Opl3Synth::pairActive(unsigned pair) const {
    return pair < opl3::pairCount && ((globals_.pairs >> pair) & 1u) != 0;
}

// A0/B0. In OPL3 mode an active pair is played from its first channel: the second channel's
// frequency registers are not listened to, and the first's drive all four operators.
void Opl3Synth::writeFrequency(unsigned channel, unsigned reg, uint8_t value) {
    const unsigned pair = opl3::pairOfChannel(channel);
    const bool asPair = globals_.opl3Mode && pairActive(pair);
    if (asPair && !opl3::isPairFirst(channel)) {
        return;
    }
    const Channel& ch = channels_[channel];
    uint16_t fnum = ch.fnum;
    uint8_t block = ch.block;
    if (reg == 0xA0) {
        fnum = opl3::frequencyOf(value, static_cast<uint8_t>(fnum >> 8));
    } else {
        fnum = opl3::frequencyOf(opl3::lowByte(fnum), value);
        block = opl3::blockOf(value);
    }
    setFrequency(channel, fnum, block);
    if (asPair) {
        // B0 hands the second channel the first's F-number, block and key scale; A0 only the
        // F-number and key scale: the second channel keeps its own block until the next B0.
        const Channel& played = channels_[channel];
        if (reg == 0xB0) {
            setFrequency(channel + 3, fnum, block);
        } else {
            Channel& second = channels_[channel + 3];
            second.fnum = fnum;
            second.keyScale = played.keyScale;
            const unsigned first = opl3::firstSlotOf(channel + 3);
            refreshFixedLevel(slots_[first]);
            refreshFixedLevel(slots_[first + 3]);
        }
    }
    if (reg == 0xB0) {
        const bool on = opl3::keyOnOf(value);
        setKey(channel, on);
        if (asPair) {
            setKey(channel + 3, on);
        }
    }
}

void Opl3Synth::writeConnection(unsigned channel, uint8_t value) {
    mixTermsFresh_ = false;
    Channel& ch = channels_[channel];
    ch.feedback = opl3::feedbackOf(value);
    ch.additive = opl3::additiveOf(value);
    const uint8_t outputs = opl3::outputsOf(value);
    ch.left = !globals_.opl3Mode || (outputs & 1u) != 0;
    ch.right = !globals_.opl3Mode || (outputs & 2u) != 0;
    connectChannel(channel);
}

void Opl3Synth::writeRhythm(uint8_t value) {
    globals_.tremoloShift = opl3::deepTremoloOf(value) ? 2 : 4;
    globals_.vibratoShift = opl3::deepVibratoOf(value) ? 0 : 1;
    globals_.rhythm = opl3::rhythmModeOf(value);
    globals_.rhythmKeys = globals_.rhythm ? static_cast<uint8_t>(value & 0x1F) : 0;
    static const struct {
        unsigned slot;
        uint8_t bit;
    } drums[] = {{12, opl3::bassDrumKey},           {15, opl3::bassDrumKey},
                 {opl3::hiHatSlot, opl3::hiHatKey}, {opl3::tomSlot, opl3::tomKey},
                 {opl3::snareSlot, opl3::snareKey}, {opl3::cymbalSlot, opl3::cymbalKey}};
    for (const auto& drum : drums) {
        Slot& slot = slots_[drum.slot];
        const bool on = (globals_.rhythmKeys & drum.bit) != 0;
        slot.key = static_cast<uint8_t>(on ? slot.key | synth::keyByRhythm
                                           : slot.key & ~synth::keyByRhythm);
    }
    for (unsigned channel = 6; channel < 9; ++channel) {
        connectChannel(channel);
    }
}

// 0x104 only ever builds a pair from its first channel; with the mode off that makes the first
// channel a 2-op channel and leaves the second as it was.
void Opl3Synth::writePairs(uint8_t value) {
    globals_.pairs = static_cast<uint8_t>(value & 0x3F);
    for (unsigned pair = 0; pair < opl3::pairCount; ++pair) {
        const unsigned first = opl3::pairFirstChannel(pair);
        if (pairActive(pair)) {
            if (globals_.opl3Mode) {
                connectPair(pair);
            } else {
                connectTwoOp(first);
            }
        } else {
            connectTwoOp(first);
            connectTwoOp(first + 3);
        }
    }
}

// How one channel is wired, from the mode and registers of this moment.
void Opl3Synth::connectChannel(unsigned channel) {
    if (globals_.rhythm && channel >= 6 && channel < 9) {
        connectRhythm(channel);
        return;
    }
    const unsigned pair = opl3::pairOfChannel(channel);
    if (globals_.opl3Mode && pairActive(pair)) {
        connectPair(pair);
    } else {
        connectTwoOp(channel);
    }
}

void Opl3Synth::connectTwoOp(unsigned channel) {
    mixTermsFresh_ = false;
    Channel& ch = channels_[channel];
    const unsigned first = opl3::firstSlotOf(channel);
    const unsigned second = first + 3;
    slots_[first].input = Input::Feedback;
    if (ch.additive) {
        slots_[second].input = Input::None;
        ch.termCount = 2;
        ch.terms[0] = static_cast<uint8_t>(first);
        ch.terms[1] = static_cast<uint8_t>(second);
    } else {
        slots_[second].input = Input::Slot;
        slots_[second].inputSlot = static_cast<uint8_t>(first);
        ch.termCount = 1;
        ch.terms[0] = static_cast<uint8_t>(second);
    }
}

// Ops 1, 2 from the first channel, 3, 4 from the second; the two CNT bits pick the algorithm.
void Opl3Synth::connectPair(unsigned pair) {
    mixTermsFresh_ = false;
    const unsigned channel = opl3::pairFirstChannel(pair);
    Channel& first = channels_[channel];
    Channel& second = channels_[channel + 3];
    const unsigned a = opl3::firstSlotOf(channel);
    const uint8_t op[4] = {static_cast<uint8_t>(a), static_cast<uint8_t>(a + 3),
                           static_cast<uint8_t>(a + 6), static_cast<uint8_t>(a + 9)};
    const unsigned algorithm = (first.additive ? 2u : 0u) + (second.additive ? 1u : 0u);
    auto from = [&](unsigned target, int source) {
        Slot& slot = slots_[op[target]];
        if (source < 0) {
            slot.input = Input::None;
        } else {
            slot.input = Input::Slot;
            slot.inputSlot = op[source];
        }
    };
    slots_[op[0]].input = Input::Feedback;
    first.termCount = 0;
    switch (algorithm) {
        case 0:  // 1 -> 2 -> 3 -> 4
            from(1, 0);
            from(2, 1);
            from(3, 2);
            second.termCount = 1;
            second.terms[0] = op[3];
            break;
        case 1:  // 1 -> 2, 3 -> 4
            from(1, 0);
            from(2, -1);
            from(3, 2);
            second.termCount = 2;
            second.terms[0] = op[1];
            second.terms[1] = op[3];
            break;
        case 2:  // 1, 2 -> 3 -> 4
            from(1, -1);
            from(2, 1);
            from(3, 2);
            second.termCount = 2;
            second.terms[0] = op[0];
            second.terms[1] = op[3];
            break;
        default:  // 1, 2 -> 3, 4
            from(1, -1);
            from(2, 1);
            from(3, -1);
            second.termCount = 3;
            second.terms[0] = op[0];
            second.terms[1] = op[2];
            second.terms[2] = op[3];
            break;
    }
}

// The bass drum keeps its FM or additive wiring but only its second operator is heard; the
// other four drums are single unmodulated operators. Each is counted twice.
void Opl3Synth::connectRhythm(unsigned channel) {
    mixTermsFresh_ = false;
    Channel& ch = channels_[channel];
    const unsigned first = opl3::firstSlotOf(channel);
    const uint8_t second = static_cast<uint8_t>(first + 3);
    if (channel == opl3::bassDrumChannel) {
        slots_[first].input = Input::Feedback;
        if (ch.additive) {
            slots_[second].input = Input::None;
        } else {
            slots_[second].input = Input::Slot;
            slots_[second].inputSlot = static_cast<uint8_t>(first);
        }
        ch.termCount = 2;
        ch.terms[0] = second;
        ch.terms[1] = second;
        return;
    }
    slots_[first].input = Input::None;
    slots_[second].input = Input::None;
    ch.termCount = 4;
    ch.terms[0] = static_cast<uint8_t>(first);
    ch.terms[1] = static_cast<uint8_t>(first);
    ch.terms[2] = second;
    ch.terms[3] = second;
}
