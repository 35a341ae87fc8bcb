// The chip's state as the register writes leave it and the frames move it: 36 slots, 18
// channels, and the clocks, oscillators and noise register they share.
#ifndef FMTUNE_SYNTH_OPL3_CHIP_STATE_H
#define FMTUNE_SYNTH_OPL3_CHIP_STATE_H

#include <cstdint>

#include "chip/opl3_registers.h"

namespace synth {

enum class EgPhase : uint8_t { Attack, Decay, Sustain, Release };

// What a slot adds to its phase: nothing, its own feedback, or another slot's output.
enum class Input : uint8_t { None, Feedback, Slot };

constexpr uint16_t routSilent = 0x1FF;
constexpr uint8_t keyByChannel = 0x01;
constexpr uint8_t keyByRhythm = 0x02;

struct Slot {
    // 0x20, 0x40, 0x60, 0x80, 0xE0 as decoded.
    bool tremolo = false;
    bool vibrato = false;
    bool sustained = false;
    bool keyScaleRate = false;
    uint8_t multiplier = 1;  // doubled
    uint8_t keyScaleLevel = 0;
    uint8_t totalLevel = 0;
    uint8_t attack = 0;
    uint8_t decay = 0;
    uint8_t sustainLevel = 0;  // 0..15, 31 for register value 15
    uint8_t release = 0;
    uint8_t waveform = 0;

    // TL and key-scale level in envelope units, refreshed by 0x40 and the channel's A0/B0.
    uint16_t fixedLevel = 0;
    // The effective envelope rates (key scaling added; 64 for a rate register of 0), refreshed
    // by 0x20, 0x60, 0x80 and the channel's A0/B0.
    uint8_t attackRate = 64;
    uint8_t decayRate = 64;
    uint8_t sustainRate = 64;  // the hold of a sustained envelope never steps
    uint8_t releaseRate = 64;
    bool instantAttack = false;

    // Envelope.
    uint16_t rout = routSilent;
    EgPhase egPhase = EgPhase::Release;
    uint8_t key = 0;  // keyByChannel | keyByRhythm

    // Phase: the wave is read at accumulator bits 9..18.
    uint32_t accumulator = 0;

    // Output, the one before it (for feedback), and where the phase modulation comes from.
    int16_t out = 0;
    int16_t previousOut = 0;
    Input input = Input::Feedback;
    uint8_t inputSlot = 0;
    uint8_t channel = 0;
};

struct Channel {
    uint16_t fnum = 0;  // 10 bits
    uint8_t block = 0;
    uint8_t keyScale = 0;  // block * 2 + the F-number bit that note select picks
    uint8_t feedback = 0;
    bool additive = false;
    bool left = true;
    bool right = true;
    // The slots whose outputs this channel adds to the mix (a drum's counted twice; a 4-op
    // pair's all on its second channel).
    uint8_t termCount = 0;
    uint8_t terms[4] = {0, 0, 0, 0};
};

struct Clocks {
    // Envelope clock.
    uint64_t egTimer = 0;  // 36 bits
    bool egTimerWrapped = false;
    uint8_t egState = 0;
    uint8_t egAdd = 0;
    uint8_t egTimerLow = 0;
    // Tremolo and vibrato.
    uint32_t frameCounter = 0;
    uint8_t tremoloPosition = 0;
    uint8_t tremolo = 0;
    uint8_t vibratoPosition = 0;
    // Noise: 23 bits.
    uint32_t noise = 1;
};

struct Globals {
    bool opl3Mode = false;
    bool noteSelect = false;
    bool rhythm = false;
    uint8_t rhythmKeys = 0;
    uint8_t pairs = 0;  // 0x104
    uint8_t tremoloShift = 4;
    uint8_t vibratoShift = 1;
};

// Blocks run from one step of the tremolo's value or the vibrato's position to the next, which
// comes every 1024 frames at the latest (every 256 with the deep tremolo).
constexpr unsigned blockFramesMax = 1024;
constexpr unsigned blockWords = blockFramesMax / 64;  // a bit per frame

// One slot's frames of a block side by side, so that a loop over several slots needs one pointer
// each: its outputs (entry 0 the frame before the block), phases and levels. Seven spare entries
// at the end take the overrun of fills in eights.
struct SlotRows {
    int16_t out[blockFramesMax + 8];
    uint16_t phase[blockFramesMax + 8];
    uint16_t level[blockFramesMax + 8];
};

}  // namespace synth

#endif
