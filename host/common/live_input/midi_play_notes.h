// A MIDI keyboard over a play: its notes sound on one player channel with one instrument, heard
// over the tune on the audition chip (host/common/live_mix). The channel is the first the tune
// never keys a note on, or the one the musician picks; one channel holds one note, so the key
// struck last sounds and its note off lets it go, as on a monophonic synth. Velocity sets the
// channel's volume when asked for. Every MIDI channel is listened to.
#ifndef FMTUNE_HOST_COMMON_LIVE_INPUT_MIDI_PLAY_NOTES_H
#define FMTUNE_HOST_COMMON_LIVE_INPUT_MIDI_PLAY_NOTES_H

#include <cstdint>
#include <optional>

#include "host/common/live_mix/note_event.h"
#include "midi/midi_message.h"

struct MidiPlaySettings {
    uint8_t channel = 0;     // player channel 0..8
    uint8_t instrument = 1;  // the tune's instrument 1..127
    bool velocity = false;
};

class MidiPlayNotes {
  public:
    explicit MidiPlayNotes(MidiPlaySettings settings) : settings_(settings) {}

    // The note the message plays or lets go of, if any.
    std::optional<NoteEvent> take(const MidiMessage& message);
    uint8_t channel() const { return settings_.channel; }

  private:
    MidiPlaySettings settings_;
    int held_ = -1;  // the MIDI note sounding
};

// Bit c set: the tune keys a note on on player channel c somewhere before its first repeat.
// `image` is a checked tune image with a playable tick rate.
uint16_t channelsTheTuneKeys(const uint8_t* image);
// The first channel of those the tune leaves free, or none.
std::optional<uint8_t> firstFreeChannel(uint16_t keyed);

#endif
