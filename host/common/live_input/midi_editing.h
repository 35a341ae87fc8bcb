// A MIDI keyboard in an editing session, through the editor's own keys core: a note on goes in
// at the cursor with the instrument set and the cursor moves on by the edit step, one undoable
// command each, exactly as a typed note (editing::EditKeys::playPitch); with recording off it is
// only heard. A note off lets go of the note its key struck. What the musician sets:
// - recording (on at the start; F9 in the editor turns it off and on);
// - velocity: a note's velocity sets the channel volume, heard and entered as the volume
//   command (0C) in its cell; off at the start, so that a keyboard's touch does not rewrite a
//   tune's dynamics unasked;
// - chords: keys held together go to the next channels in turn, from the cursor's, on the row
//   where the chord began (the cursor moves on once, with the chord's first note); off at the
//   start, when every note goes to the cursor's channel, the last struck sounding.
// Every MIDI channel is listened to, as trackers do: a keyboard's channel is seldom known.
#ifndef FMTUNE_HOST_COMMON_LIVE_INPUT_MIDI_EDITING_H
#define FMTUNE_HOST_COMMON_LIVE_INPUT_MIDI_EDITING_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editing/keys/edit_keys.h"
#include "host/common/live_mix/note_event.h"
#include "midi/midi_message.h"

struct MidiEditSettings {
    bool recording = true;
    bool velocity = false;
    bool chords = false;
};

class MidiEditing {
  public:
    explicit MidiEditing(MidiEditSettings settings = {}) : settings_(settings) {
        held_.fill(notHeld);
    }

    MidiEditSettings& settings() { return settings_; }

    // F9, wherever a keyboard is open (the terminal's --midi, the page's Web MIDI): recording off
    // and on. Returns the line that says which it now is.
    static bool isRecordingKey(int key);
    std::string toggleRecording();

    // What the message comes to: the edit (a change, a notice; its audition left empty), and the
    // notes to sound or let go of, appended to `notes`.
    editing::EditKeyResult take(editing::EditKeys& keys, const MidiMessage& message,
                                std::vector<NoteEvent>& notes);

  private:
    editing::EditKeyResult noteOn(editing::EditKeys& keys, const MidiMessage& message,
                                  std::vector<NoteEvent>& notes);
    void release(uint8_t channel, std::vector<NoteEvent>& notes);
    std::optional<uint8_t> nextChordChannel(uint8_t from) const;
    bool anyHeld() const;

    static constexpr uint8_t channels = 9;
    static constexpr int notHeld = -1;

    MidiEditSettings settings_;
    std::array<int, channels> held_{};  // by player channel: the MIDI note sounding there
    editing::CellPlace chordStart_;     // where the chord's first note went in
};

#endif
