// The tune image byte format: offsets, bit fields and limits shared by the loader, the
// sequencer's line record readers and the structural check. Multi-byte numbers are little-endian.
#ifndef FMTUNE_PLAYER_TUNE_IMAGE_H
#define FMTUNE_PLAYER_TUNE_IMAGE_H

#include <stdint.h>

namespace tune_image {

// Header.
constexpr uint8_t signatureLength = 16;
constexpr uint8_t versionOffset = 16;
constexpr uint8_t flagsOffset = 17;
constexpr uint8_t rateFieldOffset = 18;
constexpr uint8_t supportedVersion = 0x21;

// Flags byte.
constexpr uint8_t flagSpeedMask = 0x1F;
constexpr uint8_t flagRateField = 0x20;
constexpr uint8_t flagSlowTiming = 0x40;

constexpr int16_t defaultTickRate = 50;
constexpr int16_t slowTickRate = 18;

// Record headers: an instrument record's number and name length; a block's number or riff
// identity and its 16-bit length. Lengths are 16 bits everywhere.
constexpr uint8_t instrumentHeaderBytes = 2;
constexpr uint8_t blockHeaderBytes = 3;
constexpr uint8_t lengthBytes = 2;

// Voice byte of an instrument record.
constexpr uint8_t voiceAlgorithmMask = 0x07;
constexpr uint8_t voiceSecondPanningShift = 3;
constexpr uint8_t voiceFirstPanningShift = 5;
constexpr uint8_t voicePanningMask = 0x03;
constexpr uint8_t voiceHasRiff = 0x80;
constexpr uint8_t noVoiceAlgorithm = 7;

// Bytes after the voice byte: feedback, detune, volume and 4 x 5 operator bytes, or the 6 opaque
// bytes of an instrument without a chip voice.
constexpr uint8_t voiceParameterBytes = 23;
constexpr uint8_t noVoiceParameterBytes = 6;
constexpr uint8_t operatorBytes = 5;

// Order entries.
constexpr uint8_t orderJumpMarker = 0x80;
constexpr uint8_t orderTargetMask = 0x7F;

// List limits and terminators.
constexpr uint8_t instrumentListEnd = 0;
constexpr uint8_t maxInstrumentNumber = 127;
constexpr uint8_t patternNumberLimit = 100;  // a pattern number at or above ends the list
constexpr uint8_t riffNumberLimit = 10;      // a riff number at or above ends the list
constexpr uint8_t maxRiffChannel = 9;        // a channel above ends the list
constexpr uint16_t maxBlockLength = 32767;

// Line records.
constexpr uint8_t lineNumberMask = 0x7F;
constexpr uint8_t lineLastRecord = 0x80;
constexpr uint8_t linesPerBlock = 64;

// Channel byte of an entry.
constexpr uint8_t entryColumnMask = 0x0F;
constexpr uint8_t entryHasCommand = 0x10;
constexpr uint8_t entryHasInstrument = 0x20;
constexpr uint8_t entryHasNote = 0x40;
constexpr uint8_t entryLast = 0x80;

// Note byte.
constexpr uint8_t noteValueMask = 0x7F;
constexpr uint8_t noteNumberMask = 0x0F;
constexpr uint8_t noteOctaveShift = 4;
constexpr uint8_t noteOctaveMask = 0x07;
constexpr uint8_t noteReuseInstrument = 0x80;
constexpr int8_t noteKeyOff = 15;

// Entry commands.
constexpr uint8_t commandPitchSlideUp = 1;
constexpr uint8_t commandPitchSlideDown = 2;
constexpr uint8_t commandToneSlide = 3;
constexpr uint8_t commandToneAndVolumeSlide = 5;
constexpr uint8_t commandVolumeSlide = 10;
constexpr uint8_t commandSetVolume = 12;
constexpr uint8_t commandLineJump = 13;
constexpr uint8_t commandSpeed = 15;
constexpr uint8_t commandNoTranspose = 18;
constexpr uint8_t commandOperatorMultiplier = 22;
constexpr uint8_t commandChannelRiff = 27;
constexpr uint8_t commandTransposedChannelRiff = 29;
constexpr uint8_t commandChannelFeedback = 30;
constexpr uint8_t commandOperatorLevel = 31;

inline uint16_t readU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace tune_image

// Bytes that follow a channel byte, indexed by its bits 4..6.
extern const uint8_t entrySize[8];

inline uint8_t entryDataBytes(uint8_t channelByte) {
    return entrySize[(channelByte >> 4) & 7];
}

#endif
