// The module's functions for the page's editor (the page's instance). The editor is the
// terminal's: one edit session, the same keys as fmtune edit, handed to it as the terminal's
// codes (editing/keys/editor_key_codes.h), which host/web/browser_keys.cpp makes of the page's.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "authoring/tune_authoring.h"
#include "editing/commands/derived_sources.h"
#include "editing/commands/new_tune.h"
#include "host/common/edit_session.h"
#include "host/common/live_input/midi_editing.h"
#include "host/web/edit_view_json.h"
#include "host/web/page_sessions.h"
#include "host/web/web_answers.h"
#include "playback/intake/tune_intake.h"

#define FM_EXPORT(name) extern "C" __attribute__((export_name(#name), used))

namespace {

std::unique_ptr<EditSession> edit;
std::string editedInstruments;  // the source the worklet's instruments were last built from

const char* requestName(editing::EditRequest request) {
    switch (request) {
        case editing::EditRequest::None:
            return "null";
        case editing::EditRequest::PlaySong:
            return "\"song\"";
        case editing::EditRequest::PlayPattern:
            return "\"pattern\"";
        case editing::EditRequest::PlayFromCursor:
            return "\"cursor\"";
        case editing::EditRequest::Stop:
            return "\"stop\"";
        case editing::EditRequest::Save:
            return "\"save\"";
        case editing::EditRequest::SaveAs:
            return "\"save-as\"";
        case editing::EditRequest::Quit:
            return "\"quit\"";
        case editing::EditRequest::SaveAndQuit:
            return "\"save-and-quit\"";
        case editing::EditRequest::Answer:
            return "\"answer\"";
        case editing::EditRequest::OpenBank:
            return "\"bank\"";
        // F12's files: downloads on the page, which has no folder to write into.
        case editing::EditRequest::WriteWav:
            return "\"write-wav\"";
        case editing::EditRequest::WriteFlac:
            return "\"write-flac\"";
        case editing::EditRequest::WriteVgm:
            return "\"write-vgm\"";
    }
    return nullptr;  // past the last
}

std::string textOf(const char* bytes, uint32_t size) {
    return std::string(bytes, size);
}

// A build into the answers: the image in fm_result and 1, or the reason in fm_text and 0.
int32_t answerBuild(authoring::BuildResult built, const std::string& name) {
    if (!built.refusal) {
        built.refusal = tickRateRefusal(built.image.data(), name);
    }
    if (built.refusal) {
        answerText() = built.refusal.reason;
        answerBytes().clear();
        return 0;
    }
    answerState()[0] = built.beatRows;
    answerBytes() = std::move(built.image);
    return 1;
}

}  // namespace

EditSession* pageEditSession() {
    return edit.get();
}

std::string editRequestNames() {
    std::string names;
    for (uint8_t n = 0;; ++n) {
        const char* name = requestName(static_cast<editing::EditRequest>(n));
        if (name == nullptr) {
            return names;
        }
        names += (n == 0 ? "" : ", ") + std::string(name);
    }
}

// The text to edit, named `name` in its messages; `text` empty with `fresh` 1: a new tune.
FM_EXPORT(fm_edit_open)
void fm_edit_open(const char* text, uint32_t size, const char* name, uint32_t nameSize,
                  uint32_t fresh) {
    edit = std::make_unique<EditSession>(fresh != 0 ? editing::newTuneText() : textOf(text, size),
                                         textOf(name, nameSize), pageKeys());
    // F12's files are downloads here: the page has no folder beside the source.
    edit->keys().setDownloads(true);
    editedInstruments.clear();
}

// A checked image's source, to edit: 1 and the text in fm_text, or 0 and the reason.
FM_EXPORT(fm_edit_dump) int32_t fm_edit_dump(const uint8_t* image, uint32_t size) {
    authoring::DumpResult dumped = authoring::dumpTune(image, size);
    answerText() = dumped.refusal ? dumped.refusal.reason : dumped.source;
    return dumped.refusal ? 0 : 1;
}

// A key at `nowMs` on the page's clock. Returns 1 when the editor or the play keys took it.
// fm_state: [0] the text changed, [1] a request (EditRequest), [2] a note to sound, then [3] its
// channel, [4] its note byte, [5] its instrument, [6] a step of the play (2 back, 3 on), [7] the
// instruments notes are struck with may have changed (fm_edit_instruments); fm_text the file
// name a save-as asks for.
FM_EXPORT(fm_edit_key) int32_t fm_edit_key(int32_t key, double nowMs) {
    if (edit == nullptr) {
        return 0;
    }
    setPageClock(nowMs);
    int32_t* state = answerState();
    if (MidiEditing* midi = pageMidi(); midi != nullptr && MidiEditing::isRecordingKey(key)) {
        edit->setNotice(midi->toggleRecording(), NoticeKind::Info);
        std::fill(state, state + 7, 0);
        answerText().clear();
        return 1;
    }
    const EditAction action = edit->press(key);
    state[0] = action.edit.changed ? 1 : 0;
    state[1] = static_cast<int32_t>(action.edit.request);
    state[2] = action.edit.audition ? 1 : 0;
    state[3] = action.edit.audition ? action.edit.audition->channel : 0;
    state[4] = action.edit.audition ? action.edit.audition->note : 0;
    state[5] = action.edit.audition ? action.edit.audition->instrument : 0;
    state[6] = action.play == ViewAction::PreviousOrder ? 2
               : action.play == ViewAction::NextOrder   ? 3
                                                        : 0;
    state[7] = action.instrumentsChanged ? 1 : 0;
    answerText() = action.edit.fileName;
    return action.edit.taken ? 1 : 0;
}

// What the page shows of the session, as JSON in fm_text (host/web/edit_view_json.h).
FM_EXPORT(fm_edit_view) void fm_edit_view() {
    answerText() = edit != nullptr ? editViewJson(*edit) : std::string("null");
}

// The editor's keys as fmtune edit lists them on '?', as JSON in fm_text (keyHelpJson).
FM_EXPORT(fm_edit_key_help) void fm_edit_key_help() {
    answerText() = keyHelpJson();
}

FM_EXPORT(fm_edit_text) void fm_edit_text() {
    answerText() = edit != nullptr ? edit->document().text() : std::string();
}

// The text as built, or with `pattern` 0..99 that pattern looped: see answerBuild.
FM_EXPORT(fm_edit_build) int32_t fm_edit_build(int32_t pattern) {
    if (edit == nullptr) {
        return 0;
    }
    editing::TuneDocument& document = edit->document();
    if (pattern < 0) {
        return answerBuild(document.build(), document.fileName());
    }
    return answerBuild(
        authoring::buildTune(editing::patternLoopSource(document.outline(), document.text(),
                                                        static_cast<uint8_t>(pattern)),
                             document.fileName()),
        document.fileName());
}

// The instruments image for the worklet's notes (the tune's, or an open bank's chosen one) into
// fm_result, and 1, when it differs from the one built last time or `always` is 1 (a new
// worklet); 0 when it is the same.
FM_EXPORT(fm_edit_instruments) int32_t fm_edit_instruments(uint32_t always) {
    if (edit == nullptr) {
        return 0;
    }
    editing::TuneDocument& document = edit->document();
    const std::string source = edit->auditionSource();
    if (source == editedInstruments && always == 0) {
        return 0;
    }
    editedInstruments = source;
    authoring::BuildResult built = authoring::buildTune(source, document.fileName());
    answerBytes() = std::move(built.image);
    return answerBytes().empty() ? 0 : 1;
}

// A bank file's bytes for the instrument panel (EditSession::openBank): 1, or 0 with the line
// that refuses it in fm_text.
FM_EXPORT(fm_edit_open_bank)
int32_t fm_edit_open_bank(const uint8_t* bytes, uint32_t size, const char* name,
                          uint32_t nameSize) {
    if (edit == nullptr) {
        answerText() = "no tune is being edited";
        return 0;
    }
    const Refusal refused =
        edit->openBank(std::vector<uint8_t>(bytes, bytes + size), textOf(name, nameSize));
    answerText() = refused.reason;
    return refused ? 0 : 1;
}

// Whether a play runs; with `follow` 1 and a song playing, the grid goes to order position `order`.
FM_EXPORT(fm_edit_playing) void fm_edit_playing(uint32_t playing, uint32_t follow, uint32_t order) {
    if (edit == nullptr) {
        return;
    }
    edit->setPlaying(playing != 0);
    if (playing != 0 && follow != 0) {
        edit->followPlay(static_cast<uint8_t>(order));
    }
}

// Saved (a download of the text), under `name` when one is given.
FM_EXPORT(fm_edit_saved) void fm_edit_saved(const char* name, uint32_t nameSize) {
    if (edit == nullptr) {
        return;
    }
    if (nameSize != 0) {
        edit->document().setFileName(textOf(name, nameSize));
    }
    edit->document().markSaved();
    edit->setNotice("saved " + edit->document().fileName(), NoticeKind::Info);
}

FM_EXPORT(fm_edit_notice) void fm_edit_notice(const char* text, uint32_t size) {
    if (edit != nullptr) {
        edit->setNotice(textOf(text, size));
    }
}

// A click on a cell: the cursor there. fm_state afterwards: [0] the order position, [1] the row.
FM_EXPORT(fm_edit_move_to) void fm_edit_move_to(uint32_t row, uint32_t column) {
    if (edit != nullptr) {
        edit->keys().moveTo(
            {edit->keys().cursor().block, static_cast<uint8_t>(row), static_cast<uint8_t>(column)});
    }
}

// A note of an on-screen keyboard, `semitone` above C of the octave set, sounded and not entered:
// 1 and fm_state [0] its channel, [1] its note byte, [2] its instrument; 0 for none.
FM_EXPORT(fm_edit_audition) int32_t fm_edit_audition(int32_t semitone) {
    if (edit == nullptr) {
        return 0;
    }
    const std::optional<editing::Audition> audition = edit->keys().auditionOf(semitone);
    if (!audition) {
        return 0;
    }
    answerState()[0] = audition->channel;
    answerState()[1] = audition->note;
    answerState()[2] = audition->instrument;
    return 1;
}

// Where a play from the cursor starts: fm_state [0] the order position, [1] the row (0 in a riff).
FM_EXPORT(fm_edit_cursor) void fm_edit_cursor() {
    if (edit != nullptr) {
        const editing::EditKeys& keys = edit->keys();
        answerState()[0] = static_cast<int32_t>(keys.orderPosition());
        answerState()[1] =
            keys.cursor().block.kind == authoring::BlockKind::Pattern ? keys.cursor().row : 0;
        answerState()[2] = keys.cursor().block.kind == authoring::BlockKind::Pattern
                               ? keys.cursor().block.number
                               : -1;
    }
}
