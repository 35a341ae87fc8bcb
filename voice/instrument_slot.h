// One instrument as loaded from the tune: the chip voice it programs, and the riff that the
// sequencer plays when a channel is given it.
#ifndef FMTUNE_VOICE_INSTRUMENT_SLOT_H
#define FMTUNE_VOICE_INSTRUMENT_SLOT_H

#include <stdint.h>

struct InstrumentSlot {
    uint8_t feedback[2] = {};  // [0] second channel half, [1] first channel half; nibbles as stored
    uint8_t panning[2] = {};   // output selection 0..3, same halves as feedback
    uint8_t algorithm = 0;     // 0..6 chip voices; 7 no chip voice
    uint8_t detune = 0;
    uint8_t volume = 0;
    uint8_t riffSpeed = 0;  // ticks per instrument riff line; 0 = riff not played
    const uint8_t* riff = nullptr;
    uint8_t operators[4][5] = {};  // register images for groups 0x20, 0x40, 0x60, 0x80, 0xE0
};

#endif
