// Where the player's nine channels, an instrument's four operators and the twelve notes of an
// octave sit on the OPL3. Register numbers are bank 0 for 0x000..0x0FF and bank 1 for
// 0x100..0x1FF; every per-operator or per-channel register is a group base plus an offset here.
#ifndef FMTUNE_VOICE_OPL3_LAYOUT_H
#define FMTUNE_VOICE_OPL3_LAYOUT_H

#include <stdint.h>

namespace opl3 {

// Per-operator register groups.
constexpr uint16_t operatorFlagsGroup = 0x20;
constexpr uint16_t operatorLevelGroup = 0x40;
constexpr uint16_t attackDecayGroup = 0x60;
constexpr uint16_t sustainReleaseGroup = 0x80;
constexpr uint16_t waveformGroup = 0xE0;

// Per-channel-half register groups.
constexpr uint16_t frequencyLowGroup = 0xA0;
constexpr uint16_t keyBlockGroup = 0xB0;
constexpr uint16_t feedbackConnectionGroup = 0xC0;

// Chip-wide registers.
constexpr uint16_t testAndWaveformEnable = 0x001;
constexpr uint16_t noteSelect = 0x008;
constexpr uint16_t rhythmAndDepth = 0x0BD;
constexpr uint16_t fourOperatorEnable = 0x104;
constexpr uint16_t opl3Enable = 0x105;

constexpr uint8_t keyOnBit = 0x20;
constexpr uint8_t levelKeyScaleMask = 0xC0;
constexpr uint8_t levelAttenuationMask = 0x3F;
constexpr uint8_t maxAttenuation = 63;

// F-number window that slides keep a pitch in, and the step that moves it by an octave.
constexpr uint16_t slideLowestFrequency = 342;
constexpr uint16_t slideHighestFrequency = 686;
constexpr uint16_t slideOctaveStep = 344;
constexpr uint8_t highestBlock = 7;

}  // namespace opl3

extern const uint16_t firstHalfOffset[9];
extern const uint16_t secondHalfOffset[9];
extern const uint16_t operatorOffsets[9][4];
extern const uint16_t noteFrequencies[12];
extern const uint8_t carrierMask[8][4];
extern const uint8_t silentOperator[5];

#endif
