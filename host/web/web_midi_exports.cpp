// The module's functions for the page's MIDI keyboard (Web MIDI), the page's instance: the
// bytes the browser hands over read by the one MIDI reader (midi/), each message through the
// keys core as fmtune edit --midi takes it (host/common/live_input/midi_editing.h), so that a
// note on the page goes in, sounds and lets go exactly as on the terminal.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/common/edit_session.h"
#include "host/common/live_input/midi_editing.h"
#include "host/web/page_sessions.h"
#include "host/web/web_answers.h"
#include "midi/midi_stream_reader.h"

#define FM_EXPORT(name) extern "C" __attribute__((export_name(#name), used))

namespace {

std::optional<MidiEditing> midi;
MidiStreamReader reader;

std::string field(const char* name, uint8_t value) {
    return std::string("\"") + name + "\": " + std::to_string(value);
}

}  // namespace

MidiEditing* pageMidi() {
    return midi ? &*midi : nullptr;
}

// The keyboard is there (the browser gave access): F9 now turns recording off and on. Settings
// as fmtune edit's: recording on, velocity and chords off, until the page says otherwise.
FM_EXPORT(fm_midi_open) void fm_midi_open() {
    if (!midi) {
        midi.emplace();
    }
}

FM_EXPORT(fm_midi_settings)
void fm_midi_settings(uint32_t recording, uint32_t velocity, uint32_t chords) {
    if (midi) {
        midi->settings() = MidiEditSettings{recording != 0, velocity != 0, chords != 0};
    }
}

// fm_state: [0] recording, [1] velocity, [2] chords (F9 changes the first).
FM_EXPORT(fm_midi_state) void fm_midi_state() {
    const MidiEditSettings settings = midi ? midi->settings() : MidiEditSettings{};
    int32_t* state = answerState();
    state[0] = settings.recording ? 1 : 0;
    state[1] = settings.velocity ? 1 : 0;
    state[2] = settings.chords ? 1 : 0;
}

// Bytes from a MIDI input, with `entering` 1 while the editor has the page's keys: a note goes
// in at the cursor when recording is on; with the keys elsewhere it is only heard, as with
// recording off, so that nothing is written into a tune the musician is not editing. In fm_text,
// as JSON: {"tune": false} when no tune source is open to take the notes (a register log, which
// has no instruments); else whether the text changed and the notes to sound or let go of, each
// {"channel", "note" (the note byte), "instrument", "velocity", "sounds"} ("sounds" false for a
// release), to go to the worklet as they are.
FM_EXPORT(fm_midi_bytes)
void fm_midi_bytes(const uint8_t* bytes, uint32_t size, uint32_t entering) {
    EditSession* edit = pageEditSession();
    if (!midi || edit == nullptr) {
        answerText() = "{\"tune\": false}";
        return;
    }
    MidiEditSettings& settings = midi->settings();
    const bool recording = settings.recording;
    settings.recording = recording && entering != 0;
    bool changed = false;
    std::vector<NoteEvent> notes;
    MidiMessage message;
    for (uint32_t i = 0; i < size; ++i) {
        if (!reader.feed(bytes[i], message)) {
            continue;
        }
        const editing::EditKeyResult result = midi->take(edit->keys(), message, notes);
        if (!result.notice.empty()) {
            edit->setNotice(result.notice);
        }
        changed = changed || result.changed;
    }
    settings.recording = recording;
    std::string json = std::string("{\"tune\": true, \"changed\": ") +
                       (changed ? "true" : "false") + ", \"notes\": [";
    for (size_t n = 0; n < notes.size(); ++n) {
        const NoteEvent& note = notes[n];
        json += (n == 0 ? "{" : ", {") + field("channel", note.channel) + ", " +
                field("note", note.note) + ", " + field("instrument", note.instrument) + ", " +
                field("velocity", note.velocity) +
                ", \"sounds\": " + (note.note != NoteEvent::keyOffNote ? "true" : "false") + "}";
    }
    answerText() = json + "]}";
}
