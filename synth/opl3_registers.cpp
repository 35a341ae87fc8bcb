// The register file: each write decoded into the slot, channel and global state the frames read,
// the connections among the slots set up as the chip sets them up. Nothing here moves with the
// frames: a write's effect depends on the registers' own state alone.
#include "synth/opl3_registers.h"

#include <algorithm>
#include <initializer_list>

#include "synth/opl3_tables.h"

namespace synth {

namespace {

void writeSlot(ChipState& chip, Slot& slot, unsigned group, uint8_t value);
void writeSlotFlags(ChipState& chip, Slot& slot, uint8_t value);
void writeSlotLevel(ChipState& chip, Slot& slot, uint8_t value);
void writeSlotAttackDecay(ChipState& chip, Slot& slot, uint8_t value);
void writeSlotSustainRelease(ChipState& chip, Slot& slot, uint8_t value);
void writeSlotWaveform(ChipState& chip, Slot& slot, uint8_t value);
void refreshRates(ChipState& chip, Slot& slot);
void refreshFixedLevel(ChipState& chip, Slot& slot);
void setFrequency(ChipState& chip, unsigned channel, uint16_t fnum, uint8_t block);
void setKey(ChipState& chip, unsigned channel, bool on);
bool pairActive(const ChipState& chip, unsigned pair);
void writeFrequency(ChipState& chip, unsigned channel, unsigned reg, uint8_t value);
void writeConnection(ChipState& chip, unsigned channel, uint8_t value);
void writeRhythm(ChipState& chip, uint8_t value);
void writePairs(ChipState& chip, uint8_t value);
void connectChannel(ChipState& chip, unsigned channel);
void connectTwoOp(ChipState& chip, unsigned channel);
void connectPair(ChipState& chip, unsigned pair);
void connectRhythm(ChipState& chip, unsigned channel);

// The group is the register's top three address bits. The default branch can stand for the
// waveform because decodeWrite passes on five groups only, and the other four have cases of their
// own.
void writeSlot(ChipState& chip, Slot& slot, unsigned group, uint8_t value) {
    switch (group) {
        case opl3::operatorFlagsGroup:
            writeSlotFlags(chip, slot, value);
            break;
        case opl3::operatorLevelGroup:
            writeSlotLevel(chip, slot, value);
            break;
        case opl3::attackDecayGroup:
            writeSlotAttackDecay(chip, slot, value);
            break;
        case opl3::sustainReleaseGroup:
            writeSlotSustainRelease(chip, slot, value);
            break;
        default:
            writeSlotWaveform(chip, slot, value);
            break;
    }
}

// Two of these bits, key-scale rate and sustained, feed the envelope rates, hence the refresh. The
// fixed level depends on none of them and is left alone.
void writeSlotFlags(ChipState& chip, Slot& slot, uint8_t value) {
    slot.tremolo = opl3::tremoloOf(value);
    slot.vibrato = opl3::vibratoOf(value);
    slot.sustained = opl3::sustainedOf(value);
    slot.keyScaleRate = opl3::keyScaleRateOf(value);
    // The table's factors are doubled so that a half stays a whole number; the last shift by one
    // in phaseIncrement takes the doubling out again.
    slot.multiplier = synth::doubledMultiplier[opl3::multiplierOf(value)];
    refreshRates(chip, slot);
}

void writeSlotLevel(ChipState& chip, Slot& slot, uint8_t value) {
    slot.keyScaleLevel = opl3::keyScaleLevelOf(value);
    slot.totalLevel = opl3::totalLevelOf(value);
    refreshFixedLevel(chip, slot);
}

void writeSlotAttackDecay(ChipState& chip, Slot& slot, uint8_t value) {
    slot.attack = opl3::attackOf(value);
    slot.decay = opl3::decayOf(value);
    refreshRates(chip, slot);
}

void writeSlotSustainRelease(ChipState& chip, Slot& slot, uint8_t value) {
    const uint8_t level = opl3::sustainLevelOf(value);
    // Sustain levels go in steps of 3 dB, so 14 is 42 dB down, but 15 jumps to 31, which is 93 dB.
    slot.sustainLevel = level == 15 ? 31 : level;
    slot.release = opl3::releaseOf(value);
    refreshRates(chip, slot);
}

// The third waveform bit only exists while the chip is in OPL3 mode; what was stored stays.
void writeSlotWaveform(ChipState& chip, Slot& slot, uint8_t value) {
    // The mode is consulted at the write only, so a later change of mode neither cuts nor restores
    // a waveform already stored.
    slot.waveform = opl3::waveformOf(value, chip.globals.opl3Mode);
}

// Key-scale level falls by 3 dB per octave below the top (block 8 would be the table itself),
// and never below 0.
void refreshRates(ChipState& chip, Slot& slot) {
    // Without key-scale rate only the block's upper two bits count: a channel key scale of 13
    // gives 13 with the bit set and 3 without.
    const unsigned keyScale = chip.channels[slot.channel].keyScale >> (slot.keyScaleRate ? 0 : 2);
    // A register of 0 means no movement at all, whatever the key scale. Otherwise each register
    // step is worth 4 and the sum stops at 63: register 10 with key scale 13 gives 53, register 15
    // gives 63 rather than 73.
    const auto rate = [&](unsigned reg) {
        return static_cast<uint8_t>(reg == 0 ? synth::stoppedRate
                                             : std::min(keyScale + 4 * reg, 63u));
    };
    slot.attackRate = rate(slot.attack);
    slot.decayRate = rate(slot.decay);
    // A sustained slot gets the stopped rate and so holds its sustain level while the key is down;
    // any other goes on falling at its release rate.
    slot.sustainRate = rate(slot.sustained ? 0 : slot.release);
    slot.releaseRate = rate(slot.release);
    // True for final rates 60..63. Attack 15 always gets there; attack 14 needs a key scale of at
    // least 4 (56 + 4 = 60), attack 12 at least 12.
    slot.instantAttack = (std::min(keyScale + 4u * slot.attack, 63u) >> 2) == 15;
}

void refreshFixedLevel(ChipState& chip, Slot& slot) {
    // The rates are redone here as well because a frequency write changes the key scale, so
    // callers that move the frequency need only this one call.
    refreshRates(chip, slot);
    const Channel& ch = chip.channels[slot.channel];
    // The table is indexed by the F-number's top four bits. Each block below 8 takes off 32: an
    // entry of 40 at block 4 gives 160 - 128 = 32, while at block 2 it gives 160 - 192, which is
    // clamped to 0 before the shift.
    const int scaled = synth::keyScaleLevelTable[ch.fnum >> 6] * 4 - (8 - ch.block) * 32;
    const unsigned keyScaleLevel = scaled > 0 ? static_cast<unsigned>(scaled) : 0u;
    slot.fixedLevel = static_cast<uint16_t>(
        slot.totalLevel * 4u + (keyScaleLevel >> synth::keyScaleLevelShift[slot.keyScaleLevel]));
}

// Stores the frequency first and then refreshes both of the channel's slots, since their rates and
// fixed levels are derived from it.
void setFrequency(ChipState& chip, unsigned channel, uint16_t fnum, uint8_t block) {
    Channel& ch = chip.channels[channel];
    ch.fnum = fnum;
    ch.block = block;
    // With F-number 0x244 and block 4, bit 9 is set and bit 8 is clear: the key scale is 9 with
    // note select off and 8 with it on.
    const unsigned noteBit = (fnum >> (chip.globals.noteSelect ? 8 : 9)) & 1u;
    ch.keyScale = static_cast<uint8_t>(block * 2u + noteBit);
    const unsigned first = opl3::firstSlotOf(channel);
    refreshFixedLevel(chip, chip.slots[first]);
    refreshFixedLevel(chip, chip.slots[first + 3]);
}

void setKey(ChipState& chip, unsigned channel, bool on) {
    const unsigned first = opl3::firstSlotOf(channel);
    for (unsigned s : {first, first + 3}) {
        // A slot's key has one bit for the channel's key-on and another for the rhythm register's.
        // Only this source's bit is touched, so a drum held by 0x0BD stays keyed when its
        // channel's key goes off.
        chip.slots[s].key = static_cast<uint8_t>(on ? chip.slots[s].key | synth::keyByChannel
                                                    : chip.slots[s].key & ~synth::keyByChannel);
    }
}

// Looks at the 0x104 bit alone, not at the mode, which callers test for themselves. Channels
// outside the pairs arrive with pairCount and get false.
bool pairActive(const ChipState& chip, unsigned pair) {
    return pair < opl3::pairCount && ((chip.globals.pairs >> pair) & 1u) != 0;
}

// A0/B0. In OPL3 mode an active pair is played from its first channel: the second channel's
// frequency registers are not listened to, and the first's drive all four operators.
void writeFrequency(ChipState& chip, unsigned channel, unsigned reg, uint8_t value) {
    const unsigned pair = opl3::pairOfChannel(channel);
    const bool asPair = chip.globals.opl3Mode && pairActive(chip, pair);
    if (asPair && !opl3::isPairFirst(channel)) {
        return;
    }
    const Channel& ch = chip.channels[channel];
    uint16_t fnum = ch.fnum;
    uint8_t block = ch.block;
    if (reg == 0xA0) {
        // Each register replaces its own part of the F-number and keeps the other: 0x244 followed
        // by 0x10 in A0 becomes 0x210, with the block untouched.
        fnum = opl3::frequencyOf(value, static_cast<uint8_t>(fnum >> 8));
    } else {
        fnum = opl3::frequencyOf(opl3::lowByte(fnum), value);
        block = opl3::blockOf(value);
    }
    setFrequency(chip, channel, fnum, block);
    if (asPair) {
        // B0 hands the second channel the first's F-number, block and key scale; A0 only the
        // F-number and key scale: the second channel keeps its own block until the next B0.
        const Channel& played = chip.channels[channel];
        if (reg == 0xB0) {
            setFrequency(chip, channel + 3, fnum, block);
        } else {
            // setFrequency would not do here: it would work out the key scale from the second
            // channel's own block, where the first's is wanted. The fields are therefore set by
            // hand and both slots refreshed afterwards.
            Channel& second = chip.channels[channel + 3];
            second.fnum = fnum;
            second.keyScale = played.keyScale;
            const unsigned first = opl3::firstSlotOf(channel + 3);
            refreshFixedLevel(chip, chip.slots[first]);
            refreshFixedLevel(chip, chip.slots[first + 3]);
        }
    }
    if (reg == 0xB0) {
        const bool on = opl3::keyOnOf(value);
        setKey(chip, channel, on);
        if (asPair) {
            setKey(chip, channel + 3, on);
        }
    }
}

void writeConnection(ChipState& chip, unsigned channel, uint8_t value) {
    Channel& ch = chip.channels[channel];
    ch.feedback = opl3::feedbackOf(value);
    ch.additive = opl3::additiveOf(value);
    const uint8_t outputs = opl3::outputsOf(value);
    // The enables are settled at the time of the write. A later change of mode leaves them as they
    // are until C0 is written again.
    ch.left = !chip.globals.opl3Mode || (outputs & 1u) != 0;
    ch.right = !chip.globals.opl3Mode || (outputs & 2u) != 0;
    // For either half of an active pair this rebuilds the whole pair, as both channels' connection
    // bits choose the algorithm.
    connectChannel(chip, channel);
}

void writeRhythm(ChipState& chip, uint8_t value) {
    chip.globals.tremoloShift = opl3::deepTremoloOf(value) ? 2 : 4;
    // phaseIncrement shifts the vibrato's range by this: an F-number of 0x3FF has a range of 7,
    // which stays 7 when deep and becomes 3 otherwise.
    chip.globals.vibratoShift = opl3::deepVibratoOf(value) ? 0 : 1;
    chip.globals.rhythm = opl3::rhythmModeOf(value);
    // With rhythm mode off the keys count as 0 whatever the low bits say, so the loop below takes
    // the rhythm key off all six slots.
    chip.globals.rhythmKeys = chip.globals.rhythm ? static_cast<uint8_t>(value & 0x1F) : 0;
    static const struct {
        unsigned slot;
        uint8_t bit;
    } drums[] = {{12, opl3::bassDrumKey},           {15, opl3::bassDrumKey},
                 {opl3::hiHatSlot, opl3::hiHatKey}, {opl3::tomSlot, opl3::tomKey},
                 {opl3::snareSlot, opl3::snareKey}, {opl3::cymbalSlot, opl3::cymbalKey}};
    for (const auto& drum : drums) {
        Slot& slot = chip.slots[drum.slot];
        const bool on = (chip.globals.rhythmKeys & drum.bit) != 0;
        slot.key = static_cast<uint8_t>(on ? slot.key | synth::keyByRhythm
                                           : slot.key & ~synth::keyByRhythm);
    }
    // Done after the mode is stored, since connectChannel reads it: the channels get the drums'
    // wiring, or go back to two operators when the mode is off.
    for (unsigned channel = 6; channel < 9; ++channel) {
        connectChannel(chip, channel);
    }
}

// 0x104 only ever builds a pair from its first channel; with the mode off that makes the first
// channel a 2-op channel and leaves the second as it was.
void writePairs(ChipState& chip, uint8_t value) {
    chip.globals.pairs = static_cast<uint8_t>(value & 0x3F);
    // Every pair is rewired on each write, changed or not. Pairs never include channels 6..8, so
    // connecting directly, without connectChannel's rhythm test, cannot undo the drums' wiring.
    for (unsigned pair = 0; pair < opl3::pairCount; ++pair) {
        const unsigned first = opl3::pairFirstChannel(pair);
        if (pairActive(chip, pair)) {
            if (chip.globals.opl3Mode) {
                connectPair(chip, pair);
            } else {
                connectTwoOp(chip, first);
            }
        } else {
            connectTwoOp(chip, first);
            connectTwoOp(chip, first + 3);
        }
    }
}

// How one channel is wired, from the mode and registers of this moment.
void connectChannel(ChipState& chip, unsigned channel) {
    // Rhythm mode comes before everything else, but for bank 0 only: channels 15..17 stay ordinary
    // 2-op channels.
    if (chip.globals.rhythm && channel >= 6 && channel < 9) {
        connectRhythm(chip, channel);
        return;
    }
    const unsigned pair = opl3::pairOfChannel(channel);
    if (chip.globals.opl3Mode && pairActive(chip, pair)) {
        connectPair(chip, pair);
    } else {
        connectTwoOp(chip, channel);
    }
}

// Sets what modulates each of the two slots, and the terms, the slots the channel adds to the
// output. The first slot is wired for feedback in both cases; in FM it is heard only through the
// second.
void connectTwoOp(ChipState& chip, unsigned channel) {
    Channel& ch = chip.channels[channel];
    const unsigned first = opl3::firstSlotOf(channel);
    const unsigned second = first + 3;
    chip.slots[first].input = Input::Feedback;
    if (ch.additive) {
        chip.slots[second].input = Input::None;
        ch.termCount = 2;
        ch.terms[0] = static_cast<uint8_t>(first);
        ch.terms[1] = static_cast<uint8_t>(second);
    } else {
        chip.slots[second].input = Input::Slot;
        chip.slots[second].inputSlot = static_cast<uint8_t>(first);
        ch.termCount = 1;
        ch.terms[0] = static_cast<uint8_t>(second);
    }
}

// Ops 1, 2 from the first channel, 3, 4 from the second; the two CNT bits pick the algorithm.
void connectPair(ChipState& chip, unsigned pair) {
    const unsigned channel = opl3::pairFirstChannel(pair);
    Channel& first = chip.channels[channel];
    Channel& second = chip.channels[channel + 3];
    const unsigned a = opl3::firstSlotOf(channel);
    // The second channel's slots start six above the first's. Pair 4 joins channels 10 and 13, so
    // its operators are slots 19, 22, 25 and 28.
    const uint8_t op[4] = {static_cast<uint8_t>(a), static_cast<uint8_t>(a + 3),
                           static_cast<uint8_t>(a + 6), static_cast<uint8_t>(a + 9)};
    const unsigned algorithm = (first.additive ? 2u : 0u) + (second.additive ? 1u : 0u);
    // Target and source are operator indices 0..3 within the pair, not slot numbers; a negative
    // source leaves the target unmodulated.
    auto from = [&](unsigned target, int source) {
        Slot& slot = chip.slots[op[target]];
        if (source < 0) {
            slot.input = Input::None;
        } else {
            slot.input = Input::Slot;
            slot.inputSlot = op[source];
        }
    };
    chip.slots[op[0]].input = Input::Feedback;
    // The pair is heard through the second channel's terms alone. Terms left on the first from its
    // 2-op wiring would be added to the output as well.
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
void connectRhythm(ChipState& chip, unsigned channel) {
    Channel& ch = chip.channels[channel];
    const unsigned first = opl3::firstSlotOf(channel);
    const uint8_t second = static_cast<uint8_t>(first + 3);
    if (channel == opl3::bassDrumChannel) {
        chip.slots[first].input = Input::Feedback;
        // The connection bit only decides whether slot 12 modulates slot 15. When additive, slot
        // 12 is not heard at all, unlike in connectTwoOp.
        if (ch.additive) {
            chip.slots[second].input = Input::None;
        } else {
            chip.slots[second].input = Input::Slot;
            chip.slots[second].inputSlot = static_cast<uint8_t>(first);
        }
        ch.termCount = 2;
        ch.terms[0] = second;
        ch.terms[1] = second;
        return;
    }
    // Channel 7 holds hi-hat (13) and snare (16), channel 8 tom (14) and cymbal (17). Listing a
    // slot twice doubles it in the sum, so terms needs room for four entries.
    chip.slots[first].input = Input::None;
    chip.slots[second].input = Input::None;
    ch.termCount = 4;
    ch.terms[0] = static_cast<uint8_t>(first);
    ch.terms[1] = static_cast<uint8_t>(first);
    ch.terms[2] = second;
    ch.terms[3] = second;
}

}  // namespace

void powerOn(ChipState& chip) {
    for (uint8_t& value : chip.registers) {
        value = 0;
    }
    for (unsigned s = 0; s < opl3::slotCount; ++s) {
        chip.slots[s] = Slot{};
        // Clearing the slot wipes its channel too, so it is set again here. The refreshes find the
        // slot's frequency and key scale through it.
        chip.slots[s].channel = static_cast<uint8_t>(opl3::channelOfSlot(s));
    }
    for (Channel& ch : chip.channels) {
        ch = Channel{};
    }
    chip.globals = Globals{};
    // Every channel starts as if C0 = 00 had been written: FM, both outputs on.
    for (unsigned c = 0; c < opl3::channelCount; ++c) {
        connectTwoOp(chip, c);
    }
    // Comes last because it reads the channels just cleared. It brings the derived rates and
    // levels into line with registers of 0, which means stopped envelopes.
    for (Slot& slot : chip.slots) {
        refreshFixedLevel(chip, slot);
    }
}

// The register must be below 0x200, as it indexes the array directly and its upper byte selects
// the bank. The raw value is kept even for addresses that decode to nothing.
void decodeWrite(ChipState& chip, uint16_t reg, uint8_t value) {
    chip.registers[reg] = value;
    const unsigned bank = reg >> 8;
    const unsigned low = reg & 0xFF;

    switch (low & 0xE0) {
        case 0x00:
            if (reg == opl3::fourOperatorEnable) {
                writePairs(chip, value);
            } else if (reg == opl3::opl3Enable) {
                // Only the flag changes. Wiring, waveforms and output enables stay as they were
                // until a write to their own registers looks at the mode.
                chip.globals.opl3Mode = opl3::opl3ModeOf(value);
            } else if (reg == opl3::noteSelect) {
                // Takes effect on a channel's key scale at its next frequency write; nothing is
                // recomputed here.
                chip.globals.noteSelect = opl3::noteSelectOf(value);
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
            // Register 0x153, for example, is bank 1, group 0x40, offset 0x13: slot 15 of the
            // bank, so slot 33 of the chip gets a new level.
            writeSlot(chip, chip.slots[bank * opl3::slotsPerBank + inBank], low & 0xE0, value);
            return;
        }
        case opl3::frequencyLowGroup:  // and the key-block group above it
            // Must be tested on the full address. 0x1BD fails it, and its low digit of 13 then
            // fails the channel test too, so it is ignored.
            if (reg == opl3::rhythmAndDepth) {
                writeRhythm(chip, value);
            } else if ((low & 0x0F) < opl3::channelsPerBank) {
                writeFrequency(chip, bank * opl3::channelsPerBank + (low & 0x0F), low & 0xF0,
                               value);
            }
            return;
        case opl3::feedbackConnectionGroup:
            // Compares the whole low byte, not just its last digit, because this group also takes
            // in 0xD0..0xDF, which would otherwise pass for channels.
            if (low < opl3::feedbackConnectionGroup + opl3::channelsPerBank) {
                writeConnection(chip, bank * opl3::channelsPerBank + (low & 0x0F), value);
            }
            return;
        default:
            return;
    }
}

}  // namespace synth
