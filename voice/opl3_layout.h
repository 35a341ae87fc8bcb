// Where the player's nine channels, an instrument's four operators and the twelve notes of an
// octave sit on the OPL3. The offsets carry their bank in bit 8; opl3_registers.h turns a group
// base and an offset from here into a register number.
#ifndef FMTUNE_VOICE_OPL3_LAYOUT_H
#define FMTUNE_VOICE_OPL3_LAYOUT_H

#include <stdint.h>

#include "chip/opl3_registers.h"

// The player's channels, 0..8; each sounds through two chip channels, its halves.
constexpr uint8_t playerChannelCount = 9;

namespace voice {

// Player channels 0..5 are the chip's six four-operator pairs; channel c's pair is bit c of
// 0x104. Channels 6..8 never pair.
constexpr uint8_t pairedChannels = 6;
constexpr uint8_t fourOperatorBit(uint8_t channel) {
    return static_cast<uint8_t>(1u << channel);
}

// An instrument's operator image: one byte per per-operator group, in this order.
enum OperatorImageByte : uint8_t {
    flagsByte = 0,           // 0x20
    levelByte = 1,           // 0x40
    attackDecayByte = 2,     // 0x60
    sustainReleaseByte = 3,  // 0x80
    waveformByte = 4,        // 0xE0
};

// Algorithms 0 and 1 are one two-operator voice on the second half; 2 and up use the first half
// as well (2 and 3 as one four-operator voice where the channel has a pair).
constexpr uint8_t firstAlgorithmOnBothHalves = 2;
constexpr bool usesFirstHalf(uint8_t algorithm) {
    return algorithm >= firstAlgorithmOnBothHalves;
}
constexpr bool joinsFourOperatorPair(uint8_t algorithm) {
    return algorithm == 2 || algorithm == 3;
}
// The CNT bit of each half's 0xC0 register that, with the pairing, makes the algorithm's voice.
constexpr bool firstHalfConnection(uint8_t algorithm) {
    return algorithm == 3 || algorithm == 5 || algorithm == 6;
}
constexpr bool secondHalfConnection(uint8_t algorithm) {
    return algorithm == 1 || algorithm == 6;
}

// F-number window that slides keep a pitch in, and the step that moves it by an octave.
constexpr uint16_t slideLowestFrequency = 342;
constexpr uint16_t slideHighestFrequency = 686;
constexpr uint16_t slideOctaveStep = 344;

}  // namespace voice

extern const uint16_t firstHalfOffset[playerChannelCount];
extern const uint16_t secondHalfOffset[playerChannelCount];
extern const uint16_t operatorOffsets[playerChannelCount][4];
extern const uint16_t noteFrequencies[12];
extern const uint8_t carrierMask[8][4];
extern const uint8_t silentOperator[5];

#endif
