// What the voice keeps for one player channel: its instrument, loudness, detune, key state and
// the pitch that slides continue from.
#ifndef FMTUNE_VOICE_CHANNEL_VOICE_H
#define FMTUNE_VOICE_CHANNEL_VOICE_H

#include <stdint.h>

#include "voice/instrument_slot.h"

namespace voice {

// Channel, instrument and master volumes run 0..64; levels scale by volume / fullVolume.
constexpr uint8_t fullVolume = 64;

// Notes 1..12 are the scale of one octave; 15 only releases the key.
constexpr int8_t notesPerOctave = 12;
constexpr int8_t keyOffNote = 15;

}  // namespace voice

// Bits of ChannelVoice::keyFlags.
enum KeyFlag : uint8_t {
    keyOnPending = 0x01,
    keyOffPending = 0x02,
    keyedOn = 0x04,
};

struct ChannelVoice {
    const InstrumentSlot* instrument = nullptr;
    uint8_t volume = 0;
    uint8_t detuneUp = 0;
    uint8_t detuneDown = 0;
    uint8_t keyFlags = 0;
    uint16_t frequency = 0;
    uint8_t octave = 0;
};

#endif
