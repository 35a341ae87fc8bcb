/*
 * Turns MIDI messages into notes entered through the editor's keys and into sound events for the
 * caller. A note on picks a place, lets EditKeys play the pitch there and records which player
 * channel now holds the key; a note off looks the key up in that record and lets its channels go.
 * The record holds one MIDI note per player channel, and the place where a chord began is kept
 * beside it, so that later notes of the chord find their row.
 */
#include "host/common/live_input/midi_editing.h"

#include "editing/keys/editor_key_codes.h"
#include "host/common/live_input/midi_pitch.h"

bool MidiEditing::isRecordingKey(int key) {
    return key == editing::keys::function(9);
}

std::string MidiEditing::toggleRecording() {
    settings_.recording = !settings_.recording;
    return settings_.recording ? "MIDI recording on: notes go in"
                               : "MIDI recording off: notes are only heard";
}

editing::EditKeyResult MidiEditing::take(editing::EditKeys& keys, const MidiMessage& message,
                                         std::vector<NoteEvent>& notes) {
    switch (message.kind) {
        case MidiMessage::Kind::NoteOn:
            return noteOn(keys, message, notes);
        case MidiMessage::Kind::NoteOff:
            // Goes through all the channels, as with chords on the same note can be held on more
            // than one. A note that no channel holds any longer, having been replaced by a later
            // key, releases nothing.
            for (uint8_t channel = 0; channel < channels; ++channel) {
                if (held_[channel] == message.note) {
                    release(channel, notes);
                }
            }
            break;
        case MidiMessage::Kind::AllNotesOff:
            for (uint8_t channel = 0; channel < channels; ++channel) {
                if (held_[channel] != notHeld) {
                    release(channel, notes);
                }
            }
            break;
    }
    return {};
}

// Frees the channel for the next chord note as well as silencing it.
void MidiEditing::release(uint8_t channel, std::vector<NoteEvent>& notes) {
    held_[channel] = notHeld;
    notes.push_back(NoteEvent::keyOff(channel));
}

bool MidiEditing::anyHeld() const {
    for (int note : held_) {
        if (note != notHeld) {
            return true;
        }
    }
    return false;
}

std::optional<uint8_t> MidiEditing::nextChordChannel(uint8_t from) const {
    // Tries the channels after `from`, wrapping round, and leaves out `from` itself: from 7 the
    // order is 8, 0, 1 and on to 6.
    for (uint8_t step = 1; step < channels; ++step) {
        const uint8_t channel = static_cast<uint8_t>((from + step) % channels);
        if (held_[channel] == notHeld) {
            return channel;
        }
    }
    return std::nullopt;  // nine keys held: the tenth has no channel
}

editing::EditKeyResult MidiEditing::noteOn(editing::EditKeys& keys, const MidiMessage& message,
                                           std::vector<NoteEvent>& notes) {
    const int pitch = pitchOfMidiNote(message.note);
    const uint8_t volume =
        settings_.velocity ? NoteEvent::volumeOfVelocity(message.velocity) : uint8_t{0};
    // A chord spreads over a pattern's channels; a riff has one.
    const bool spread =
        settings_.chords && anyHeld() && keys.cursor().block.kind == authoring::BlockKind::Pattern;
    editing::EditKeyResult result;
    if (spread) {
        const std::optional<uint8_t> channel = nextChordChannel(chordStart_.column);
        if (!channel) {
            // With no channel left, the note is neither entered nor heard.
            return result;
        }
        // Playing a note can move the cursor, so it is put back after each further chord note;
        // otherwise one chord would move it on several times.
        const editing::CellPlace back{keys.cursor().block, keys.cursor().row, keys.cursor().column};
        keys.moveTo({chordStart_.block, chordStart_.row, *channel});
        result = keys.playPitch(pitch, settings_.recording, volume);
        keys.moveTo(back);
    } else {
        // Noted before playPitch, which may move the cursor on. Any note that does not spread
        // starts a new chord here.
        chordStart_ = {keys.cursor().block, keys.cursor().row, keys.cursor().column};
        result = keys.playPitch(pitch, settings_.recording, volume);
    }
    // Without an audition there is no sound, so nothing is marked as held either.
    if (result.audition) {
        NoteEvent note;
        note.channel = result.audition->channel;
        note.note = result.audition->note;
        note.instrument = result.audition->instrument;
        note.velocity = settings_.velocity ? message.velocity : NoteEvent::noVelocity;
        // Guards the index into held_, which has one entry for each of the nine channels.
        if (note.channel < channels) {
            if (!settings_.chords) {
                // One channel, one key: the key struck last is the one its note off releases.
                held_.fill(notHeld);
            }
            held_[note.channel] = message.note;
        }
        notes.push_back(note);
        // The sound now travels in `notes`; leaving the audition in the result would hand the same
        // note over twice.
        result.audition.reset();
    }
    return result;
}
