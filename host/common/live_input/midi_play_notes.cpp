/*
 * Plays a MIDI keyboard as a single voice on a chosen channel, and finds out which channels a tune
 * leaves free for it. For the search the tune is run through a player whose register writes go to
 * a watcher instead of a chip; the mask of keyed channels that results is what firstFreeChannel
 * picks from.
 */
#include "host/common/live_input/midi_play_notes.h"

#include <memory>

#include "chip/opl3_registers.h"
#include "editing/text/cell_value.h"
#include "host/common/live_input/midi_pitch.h"
#include "playback/timing/tune_timing.h"
#include "player/player_view.h"
#include "player/tune_player.h"
#include "voice/opl3_layout.h"

std::optional<NoteEvent> MidiPlayNotes::take(const MidiMessage& message) {
    if (message.kind == MidiMessage::Kind::NoteOn) {
        const int pitch = pitchOfMidiNote(message.note);
        // Returns before held_ changes, so the note already sounding keeps its own note off.
        if (pitch < editing::lowestPitch || pitch > editing::highestPitch) {
            return std::nullopt;
        }
        // The newest key takes over: after 60 and then 64, the note off for 60 is ignored and the
        // one for 64 ends the sound.
        held_ = message.note;
        NoteEvent note;
        note.channel = settings_.channel;
        note.note = editing::noteByteOfPitch(pitch);
        note.instrument = settings_.instrument;
        note.velocity = settings_.velocity ? message.velocity : NoteEvent::noVelocity;
        return note;
    }
    const bool released = message.kind == MidiMessage::Kind::AllNotesOff ||
                          (message.kind == MidiMessage::Kind::NoteOff && message.note == held_);
    // With nothing held, no key off is sent, even for an all notes off.
    if (released && held_ >= 0) {
        held_ = -1;
        return NoteEvent::keyOff(settings_.channel);
    }
    return std::nullopt;
}

namespace {

struct KeyWatch {
    uint16_t keyed = 0;
};

void watchKeys(void* context, uint16_t reg, uint8_t value) {
    // Writes without the key-on bit, such as releases, do not make a channel count as used.
    if ((value & opl3::keyOnBit) == 0) {
        return;
    }
    auto* watch = static_cast<KeyWatch*>(context);
    for (uint8_t channel = 0; channel < 9; ++channel) {
        // A player channel has a register in each half, and a key on in either one counts.
        if (reg == opl3::channelRegister(opl3::keyBlockGroup, firstHalfOffset[channel]) ||
            reg == opl3::channelRegister(opl3::keyBlockGroup, secondHalfOffset[channel])) {
            watch->keyed = static_cast<uint16_t>(watch->keyed | 1u << channel);
        }
    }
}

}  // namespace

uint16_t channelsTheTuneKeys(const uint8_t* image) {
    KeyWatch watch;
    auto player = std::make_unique<TunePlayer>();
    player->load(image, watchKeys, &watch);
    // Read after load, since it depends on the tune; it bounds the run if tick never reports the
    // end.
    const uint64_t limit = tickLimit(PlayerView(*player));
    for (uint64_t tick = 0; tick < limit && !player->tick(); ++tick) {
    }
    return watch.keyed;
}

std::optional<uint8_t> firstFreeChannel(uint16_t keyed) {
    // Takes the lowest clear bit: a mask of 1011 in binary gives channel 2, and nine set bits give
    // none.
    for (uint8_t channel = 0; channel < 9; ++channel) {
        if ((keyed & 1u << channel) == 0) {
            return channel;
        }
    }
    return std::nullopt;
}
