// The OPL3 (YMF262) register map, the one drawing of it that the player's voice code, which
// writes registers, and the software chip, which decodes them, both follow. Freestanding: the
// DOS program includes it too.
//
// Register numbers are nine bits wide. Bit 8 selects the bank; the low eight bits are the address
// inside the bank, and both banks share one layout apart from the chip-wide registers:
//
//   0x000..0x0FF  bank 0: chip channels 0..8
//   0x100..0x1FF  bank 1: chip channels 9..17, at the same offsets
//
// Chip-wide registers (reset writes them all; 0x104 also changes with each instrument):
//
//   0x001  bank 0  bit 5: waveform selection enabled (an OPL2 ignores the 0xE0 group without it)
//   0x008  bank 0  bit 7: composite sine mode; bit 6: note select (which F-number bit feeds
//                  key scaling; used from a channel's next A0/B0 write)
//   0x0BD  bank 0  bit 7: tremolo depth; bit 6: vibrato depth; bit 5: rhythm mode;
//                  bits 4..0: keys of bass drum, snare, tom-tom, cymbal, hi-hat
//   0x104  bank 1  bits 0..2: join bank 0's channel pairs 0+3, 1+4, 2+5 into four-operator
//                  voices; bits 3..5: the same pairs of bank 1
//   0x105  bank 1  bit 0: OPL3 mode (off, the chip acts as an OPL2); bit 1 no effect on sound
//   0x002..0x004   timers and their control: no effect on the sound
//
// Per operator: group base + operator offset. A bank's 18 operators sit at offsets 0x00..0x15,
// with 0x06, 0x07, 0x0E and 0x0F unused, so a group spans base..base + 0x15.
//
//          bit 7   bit 6   bit 5   bit 4   bit 3   bit 2   bit 1   bit 0
//   0x20  | AM    | VIB   | EGT   | KSR   | MULT                          |
//   0x40  | KSL           | TL                                            |
//   0x60  | AR                            | DR                            |
//   0x80  | SL                            | RR                            |
//   0xE0  | -     | -     | -     | -     | -     | WS                    |
//
//   AM tremolo, VIB vibrato, EGT sustained envelope, KSR key-scale rate, MULT frequency
//   multiplier; KSL key-scale level, TL total level as attenuation (0 loudest, 63 softest);
//   AR/DR/SL/RR attack rate, decay rate, sustain level, release rate; WS waveform 0..7.
//
// Per channel: group base + chip channel 0..8 of the bank.
//
//          bit 7   bit 6   bit 5   bit 4   bit 3   bit 2   bit 1   bit 0
//   0xA0  | FNUM bits 7..0                                                |
//   0xB0  | -     | -     | KON   | BLOCK                 | FNUM bits 9..8|
//   0xC0  | OUT D | OUT C | OUT B | OUT A | FB                    | CNT   |
//
//   KON key on; BLOCK the octave 0..7; FB modulator feedback; CNT connection; outputs A and B
//   are the two the player uses (C and D stay 0).
//
// The two operators of chip channel k of a bank:
//
//   channel k    0     1     2     3     4     5     6     7     8
//   modulator    0x00  0x01  0x02  0x08  0x09  0x0A  0x10  0x11  0x12   8 * (k / 3) + k % 3
//   carrier      0x03  0x04  0x05  0x0B  0x0C  0x0D  0x13  0x14  0x15   modulator + 3
//
// Four-operator pairs: channels k and k + 3 (k = 0, 1, 2) of a bank make one voice while their
// bit of 0x104 is set. The chain runs modulator k, carrier k, modulator k + 3, carrier k + 3,
// and the CNT bits of 0xC0 + k and 0xC0 + k + 3 together pick one of four connections.
// Channels 6..8 never pair.
//
// Rhythm mode (0x0BD bit 5) makes bank 0's channels 6..8 the five drums: bass drum on both
// operators of channel 6 (0x10, 0x13), hi-hat 0x11, tom-tom 0x12, snare 0x14, cymbal 0x15. The
// player leaves rhythm mode off.
//
// Inside the chip, operator offsets become slots: a bank's 18 slots, bank 1's numbered 18..35;
// offset o (o & 7 <= 5) is slot (o >> 3) * 6 + (o & 7), and chip channel c of a bank owns slots
// s and s + 3 with s = 0, 1, 2, 6, 7, 8, 12, 13, 14:
//
//   channel   0  1  2  3  4  5  6  7  8
//   op 1      0  1  2  6  7  8 12 13 14        a 4-op pair joins channel c with c + 3:
//   op 2      3  4  5  9 10 11 15 16 17        ops 1, 2 from c and ops 3, 4 from c + 3

#ifndef FMTUNE_CHIP_OPL3_REGISTERS_H
#define FMTUNE_CHIP_OPL3_REGISTERS_H

#include <stdint.h>

namespace opl3 {

constexpr uint16_t secondBank = 0x100;  // bit 8 of a register number
// Register numbers 0x000..0x1FF, both banks: what a table of the chip's registers holds, and one
// past the highest number a write may name.
constexpr uint16_t registerCount = 0x200;

// Per-operator register groups.
constexpr uint16_t operatorFlagsGroup = 0x20;
constexpr uint16_t operatorLevelGroup = 0x40;
constexpr uint16_t attackDecayGroup = 0x60;
constexpr uint16_t sustainReleaseGroup = 0x80;
constexpr uint16_t waveformGroup = 0xE0;
constexpr uint16_t lastOperatorOffset = 0x15;
constexpr uint16_t operatorGroupSpan = 0x20;  // numbers a group owns, used or not

// Per-channel register groups.
constexpr uint16_t frequencyLowGroup = 0xA0;
constexpr uint16_t keyBlockGroup = 0xB0;
constexpr uint16_t feedbackConnectionGroup = 0xC0;

// Chip-wide registers.
constexpr uint16_t testAndWaveformEnable = 0x001;
constexpr uint16_t noteSelect = 0x008;
constexpr uint16_t rhythmAndDepth = 0x0BD;
constexpr uint16_t fourOperatorEnable = 0x104;
constexpr uint16_t opl3Enable = 0x105;

// Operator offsets and channel-half offsets carry their bank in bit 8, so a register of either
// bank is the group base plus the offset.
constexpr uint16_t operatorRegister(uint16_t group, uint16_t operatorOffset) {
    return static_cast<uint16_t>(group + operatorOffset);
}
constexpr uint16_t channelRegister(uint16_t group, uint16_t halfOffset) {
    return static_cast<uint16_t>(group + halfOffset);
}
constexpr uint16_t inSecondBank(uint16_t reg) {
    return static_cast<uint16_t>(reg | secondBank);
}

// 0x001 and 0x105.
constexpr uint8_t waveformSelectEnable = 0x20;
constexpr uint8_t opl3ModeOn = 0x01;

// 0x20 group.
constexpr uint8_t multiplierMask = 0x0F;

// 0x40 group.
constexpr uint8_t levelKeyScaleMask = 0xC0;
constexpr uint8_t levelAttenuationMask = 0x3F;
constexpr uint8_t maxAttenuation = 63;

// 0xA0 and 0xB0 groups.
constexpr uint8_t keyOnBit = 0x20;
constexpr uint8_t blockShift = 2;
constexpr uint8_t blockAndFrequencyHigh = 0x1F;
constexpr uint8_t frequencyHighShift = 8;
constexpr uint8_t frequencyHighMask = 0x03;
constexpr uint8_t highestBlock = 7;

// 0xC0 group.
constexpr uint8_t outputShift = 4;
constexpr uint8_t outputAll = 3;  // outputs A and B
constexpr uint8_t outputsCD = 0xC0;
constexpr uint8_t feedbackShift = 1;
constexpr uint8_t feedbackMask = 0x07;
constexpr uint8_t feedbackBits = feedbackMask << feedbackShift;
constexpr uint8_t connectionBit = 0x01;

// A partial update: the bits of `field` replaced by `bits`, every other bit as it was.
constexpr uint8_t replaceBits(uint8_t current, uint8_t field, uint8_t bits) {
    return static_cast<uint8_t>((current & ~field) | bits);
}

// Register bytes the player forms from wider values: the low eight bits of an F-number, and the
// 0xB0 byte of F-number, block and key.
constexpr uint8_t lowByte(uint16_t value) {
    return static_cast<uint8_t>(value & 0xFF);
}
constexpr uint8_t keyBlockByte(uint16_t frequency, uint8_t block, uint8_t key) {
    return static_cast<uint8_t>((frequency >> frequencyHighShift) | (block << blockShift) | key);
}

// The fields of a register's value, as the diagram above draws them, for whoever decodes.
// 0x20 group.
constexpr bool tremoloOf(uint8_t value) {
    return (value & 0x80) != 0;
}
constexpr bool vibratoOf(uint8_t value) {
    return (value & 0x40) != 0;
}
constexpr bool sustainedOf(uint8_t value) {
    return (value & 0x20) != 0;
}
constexpr bool keyScaleRateOf(uint8_t value) {
    return (value & 0x10) != 0;
}
constexpr uint8_t multiplierOf(uint8_t value) {
    return static_cast<uint8_t>(value & multiplierMask);
}
// 0x40 group.
constexpr uint8_t keyScaleLevelOf(uint8_t value) {
    return static_cast<uint8_t>(value >> 6);
}
constexpr uint8_t totalLevelOf(uint8_t value) {
    return static_cast<uint8_t>(value & levelAttenuationMask);
}
// 0x60 and 0x80 groups.
constexpr uint8_t attackOf(uint8_t value) {
    return static_cast<uint8_t>(value >> 4);
}
constexpr uint8_t decayOf(uint8_t value) {
    return static_cast<uint8_t>(value & 0x0F);
}
constexpr uint8_t sustainLevelOf(uint8_t value) {
    return static_cast<uint8_t>(value >> 4);
}
constexpr uint8_t releaseOf(uint8_t value) {
    return static_cast<uint8_t>(value & 0x0F);
}
// 0xE0 group: three bits in OPL3 mode, two in OPL2 mode.
constexpr uint8_t waveformOf(uint8_t value, bool opl3Mode) {
    return static_cast<uint8_t>(value & (opl3Mode ? 0x07 : 0x03));
}
// 0xA0 and 0xB0 groups.
constexpr uint16_t frequencyOf(uint8_t low, uint8_t keyBlock) {
    return static_cast<uint16_t>(((keyBlock & frequencyHighMask) << frequencyHighShift) | low);
}
constexpr uint8_t blockOf(uint8_t keyBlock) {
    return static_cast<uint8_t>((keyBlock >> blockShift) & highestBlock);
}
constexpr bool keyOnOf(uint8_t keyBlock) {
    return (keyBlock & keyOnBit) != 0;
}
// 0xC0 group.
constexpr uint8_t feedbackOf(uint8_t value) {
    return static_cast<uint8_t>((value >> feedbackShift) & feedbackMask);
}
constexpr bool additiveOf(uint8_t value) {
    return (value & connectionBit) != 0;
}
constexpr uint8_t outputsOf(uint8_t value) {
    return static_cast<uint8_t>(value >> outputShift);
}
// Chip-wide.
constexpr bool opl3ModeOf(uint8_t value) {
    return (value & opl3ModeOn) != 0;
}
constexpr bool noteSelectOf(uint8_t value) {
    return (value & 0x40) != 0;
}
constexpr bool deepTremoloOf(uint8_t value) {
    return (value & 0x80) != 0;
}
constexpr bool deepVibratoOf(uint8_t value) {
    return (value & 0x40) != 0;
}
constexpr bool rhythmModeOf(uint8_t value) {
    return (value & 0x20) != 0;
}

// Slots and channels inside the chip.
constexpr unsigned slotCount = 36;
constexpr unsigned channelCount = 18;
constexpr unsigned channelsPerBank = 9;
constexpr unsigned slotsPerBank = 18;
constexpr uint32_t allChannels = (1u << channelCount) - 1;  // a mask with a bit per channel
constexpr unsigned pairCount = 6;
constexpr unsigned noSlot = 0xFF;

// Slot of an operator register offset 0x00..0x1F within its bank, or noSlot for the gaps.
constexpr unsigned slotOfOffset(unsigned offset) {
    return (offset & 7) > 5 || (offset >> 3) > 2 ? noSlot : (offset >> 3) * 6 + (offset & 7);
}

// First operator's slot of channel 0..17; the second is three slots up.
constexpr unsigned firstSlotOf(unsigned channel) {
    return (channel / channelsPerBank) * slotsPerBank + (channel % channelsPerBank / 3) * 6 +
           channel % 3;
}

// The channel a slot belongs to.
constexpr unsigned channelOfSlot(unsigned slot) {
    return (slot / slotsPerBank) * channelsPerBank + (slot % slotsPerBank / 6) * 3 + slot % 3;
}

// 4-op pair k (0x104 bit k) joins this channel with the one three channels up.
constexpr unsigned pairFirstChannel(unsigned pair) {
    return pair < 3 ? pair : pair + 6;
}

// The pair a channel belongs to, or pairCount for channels 6..8 and 15..17.
constexpr unsigned pairOfChannel(unsigned channel) {
    const unsigned inBank = channel % channelsPerBank;
    return inBank >= 6 ? pairCount : (channel / channelsPerBank) * 3 + inBank % 3;
}

constexpr bool isPairFirst(unsigned channel) {
    return channel % channelsPerBank < 3;
}

// The rhythm instruments' slots and their 0x0BD key bits.
constexpr unsigned bassDrumChannel = 6;
constexpr unsigned hiHatSlot = 13;
constexpr unsigned tomSlot = 14;
constexpr unsigned snareSlot = 16;
constexpr unsigned cymbalSlot = 17;
constexpr uint8_t bassDrumKey = 0x10;
constexpr uint8_t snareKey = 0x08;
constexpr uint8_t tomKey = 0x04;
constexpr uint8_t cymbalKey = 0x02;
constexpr uint8_t hiHatKey = 0x01;

}  // namespace opl3

#endif
