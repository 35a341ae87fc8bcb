// The chip's working state: its 36 operators and 18 channels as the register writes leave them,
// with every value the sample loop needs already derived from the registers.
#ifndef FMTUNE_SYNTH_OPL3_CHIP_STATE_H
#define FMTUNE_SYNTH_OPL3_CHIP_STATE_H

#include <cstdint>

namespace opl3chip {

constexpr unsigned channelCount = 18;
constexpr unsigned operatorCount = 36;
constexpr unsigned channelsPerBank = 9;

// The sample loop's unit of work, in samples: a divisor of the tremolo's and the vibrato's step
// lengths (64 and 1024 samples), so that neither changes inside one.
constexpr unsigned blockFrames = 64;

enum class Stage : uint8_t { Attack, Decay, Sustain, Release };

struct Operator {
    // Phase generator: the chip's 19-bit accumulator sits in the low bits; the wave is read at
    // bits 9..18.
    uint32_t phase = 0;
    uint32_t increment = 0;

    // Envelope generator.
    uint16_t level = 0x1FF;         // 0.1875 dB steps, 0 = loudest
    uint16_t fixedAttenuation = 0;  // total level plus key-scale level, in envelope steps
    uint16_t blockAttenuation = 0;  // the same plus the tremolo of the block being rendered
    Stage stage = Stage::Release;
    uint8_t rate = 0;        // effective rate of the current stage, 0..63
    uint8_t attackRate = 0;  // effective rates, key scaling included
    uint8_t decayRate = 0;
    uint8_t releaseRate = 0;
    uint8_t sustainLevel = 0;  // compared with level >> 4
    bool keyed = false;

    // Register fields.
    bool tremolo = false;
    bool vibrato = false;
    bool sustained = false;
    bool keyScaleRate = false;
    uint8_t multiplier = 0;
    uint8_t keyScaleLevel = 0;
    uint8_t totalLevel = 0;
    uint8_t attack = 0;
    uint8_t decay = 0;
    uint8_t sustain = 0;
    uint8_t release = 0;
    uint8_t waveform = 0;
    const uint16_t* wave = nullptr;

    // The last two outputs, for self-feedback.
    int32_t output = 0;
    int32_t previousOutput = 0;
};

// How a channel's operators are wired to each other and to the outputs.
enum class Voice : uint8_t {
    Modulated,   // two operators, the first modulating the second
    Additive,    // two operators, both heard
    FourChain,   // 1 -> 2 -> 3 -> 4
    FourSplit,   // (1 -> 2) + (3 -> 4)
    FourOuter,   // 1 + (2 -> 3 -> 4)
    FourMiddle,  // 1 + (2 -> 3) + 4
    Paired,      // the second channel of a four-operator pair: played by its first channel
    BassDrum,
    Percussion,  // channels 7 and 8 in rhythm mode, played together from channel 7
    Muted,       // the second percussion channel: played with channel 7
};

struct Channel {
    uint16_t frequency = 0;  // 10-bit F-number
    uint8_t block = 0;
    bool key = false;
    uint8_t feedback = 0;  // 0 = none, otherwise 1..7
    bool additive = false;
    bool left = false;
    bool right = false;
    Voice voice = Voice::Modulated;
};

}  // namespace opl3chip

#endif
