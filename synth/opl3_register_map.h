// The YMF262's register map as the chip decodes it, and the small address decoders built on it.
//
// Two banks of 256 registers: bank 0 at 0x000..0x0FF, bank 1 at 0x100..0x1FF (address bit 8).
// Each bank holds 9 channels and 18 operator slots; bank 1's are channels 9..17, slots 18..35.
//
//   reg        bits         meaning
//   ---------  -----------  ------------------------------------------------------------------
//   0x001      -            test register: no effect on the sound
//   0x002..04  -            timers and their control: no effect on the sound
//   0x104      5 4 3 2 1 0  4-op pair enables: 0..2 pair channels 0+3, 1+4, 2+5;
//                           3..5 pair channels 9+12, 10+13, 11+14
//   0x105      . . . . . N  N: OPL3 mode ("new"); bit 1 has no effect on the sound
//   0x008      . M . . . .  M (bit 6): note select, which F-number bit feeds key scaling
//
//   per slot, offset o = 0x00..0x15 (o & 7 <= 5): slot = (o >> 3) * 6 + (o & 7)
//   0x20+o     A V E K MMMM A tremolo, V vibrato, E sustained (hold at SL), K key-scale rate,
//                           M frequency multiplier index
//   0x40+o     KK LLLLLL    K key-scale level 0..3, L total level (0.75 dB steps)
//   0x60+o     AAAA DDDD    attack rate, decay rate
//   0x80+o     SSSS RRRR    sustain level (15 means the bottom, 31 internally), release rate
//   0xE0+o     . . . . . WWW  waveform: 3 bits written in OPL3 mode, 2 bits otherwise
//
//   per channel, c = 0..8
//   0xA0+c     FFFFFFFF     F-number, low 8 bits
//   0xB0+c     . . K BBB FF key on, block (octave), F-number high 2 bits
//   0xC0+c     D C B A FFF N  output enables D, C, B (right), A (left); feedback 0..7;
//                           N: 0 = FM (op 1 modulates op 2), 1 = both heard
//                           (outputs only in OPL3 mode; written in OPL2 mode both A and B on)
//   0x0BD      T V R b s t c h   T deep tremolo, V deep vibrato, R rhythm mode,
//                           keys: b bass drum, s snare, t tom, c top cymbal, h hi-hat
//                           (bank 0 only; 0x1BD addresses no channel)
//
// Channel c of a bank owns slots s and s + 3 with s = 0, 1, 2, 6, 7, 8, 12, 13, 14:
//
//   channel   0  1  2  3  4  5  6  7  8        a 4-op pair joins channel c with c + 3:
//   op 1      0  1  2  6  7  8 12 13 14        ops 1, 2 from c and ops 3, 4 from c + 3
//   op 2      3  4  5  9 10 11 15 16 17
//
// Rhythm mode turns channels 6..8 of bank 0 into five drums: bass drum (slots 12 and 15),
// hi-hat (13), tom (14), snare (16), top cymbal (17).
#ifndef FMTUNE_SYNTH_OPL3_REGISTER_MAP_H
#define FMTUNE_SYNTH_OPL3_REGISTER_MAP_H

#include <cstdint>

namespace opl3 {

constexpr unsigned slotCount = 36;
constexpr unsigned channelCount = 18;
constexpr unsigned channelsPerBank = 9;
constexpr unsigned slotsPerBank = 18;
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
