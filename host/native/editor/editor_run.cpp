#include "host/native/editor/editor_run.h"

#include "authoring/tune_authoring.h"
#include "editing/commands/derived_sources.h"
#include "playback/intake/tune_intake.h"

using editing::EditRequest;

EditorRun::EditorRun(EditSession& session, LiveDevice& audio, std::string path, bool sounding)
    : session_(session),
      audio_(audio),
      path_(std::move(path)),
      sounding_(sounding),
      recovery_(path_) {
    const editing::TuneDocument& document = session_.document();
    instruments_ = editing::instrumentsSource(document.outline(), document.text());
}

void EditorRun::act(const EditAction& action, std::chrono::steady_clock::time_point keyTime) {
    const editing::EditKeyResult& edit = action.edit;
    // The note first: everything after it waits until it is on its way.
    if (edit.audition) {
        NoteEvent note;
        note.channel = edit.audition->channel;
        note.note = edit.audition->note;
        note.instrument = edit.audition->instrument;
        audio_.note(note, keyTime);
    }
    if (edit.changed) {
        afterChange();
    }
    request(edit);
    if (action.play == ViewAction::PreviousOrder || action.play == ViewAction::NextOrder) {
        if (playImage_ != nullptr) {
            audio_.step(action.play == ViewAction::NextOrder ? 1 : -1);
        }
    }
}

// A change: the chip gets instruments that changed, the recovery file the text, a play the new
// build where it stands.
void EditorRun::afterChange() {
    editing::TuneDocument& document = session_.document();
    const std::string instruments = editing::instrumentsSource(document.outline(), document.text());
    if (instruments != instruments_) {
        const authoring::BuildResult built = authoring::buildTune(instruments, document.fileName());
        if (!built.refusal) {
            audio_.useInstruments(std::make_shared<const std::vector<uint8_t>>(built.image));
            instruments_ = instruments;
        }
    }
    if (document.modified()) {
        const Refusal refused = recovery_.write(document.text());
        if (refused && refused.reason != recoveryFault_) {
            session_.setNotice("changes are not kept for recovery: " + refused.reason);
        }
        recoveryFault_ = refused.reason;
    } else {
        recovery_.remove();
    }
    if (playing_ != EditRequest::None && audio_.playing()) {
        const TuneImage image = buildForPlay(playing_);
        if (image != nullptr) {
            playImage_ = image;
            audio_.rebuild(image);
        }
    }
}

void EditorRun::request(const editing::EditKeyResult& edit) {
    switch (edit.request) {
        case EditRequest::None:
            break;
        case EditRequest::PlaySong:
        case EditRequest::PlayPattern:
        case EditRequest::PlayFromCursor:
            startPlay(edit.request);
            break;
        case EditRequest::Stop:
            audio_.stopPlay();
            break;
        case EditRequest::Save:
            if (path_.empty()) {
                session_.keys().askSaveAs();
            } else {
                save(path_);
            }
            break;
        case EditRequest::SaveAs:
            if (save(edit.fileName)) {
                recovery_.remove();
                path_ = edit.fileName;
                recovery_ = RecoveryFile(path_);
                session_.document().setFileName(path_);
            }
            break;
        case EditRequest::Quit:
            quit();
            break;
        case EditRequest::SaveAndQuit:
            if (path_.empty()) {
                session_.keys().askSaveAs();
            } else if (save(path_)) {
                quit();
            }
            break;
    }
}

// The song as it builds, or one pattern of it looped; nullptr, with the reason shown, when it
// does not build.
TuneImage EditorRun::buildForPlay(EditRequest kind) {
    editing::TuneDocument& document = session_.document();
    authoring::BuildResult built = document.build();
    const editing::BlockRef block = session_.keys().cursor().block;
    if (!built.refusal && kind == EditRequest::PlayPattern) {
        if (block.kind != authoring::BlockKind::Pattern) {
            session_.setNotice("F6 loops a pattern: the grid shows a riff");
            return nullptr;
        }
        built = authoring::buildTune(
            editing::patternLoopSource(document.outline(), document.text(), block.number),
            document.fileName());
    }
    if (!built.refusal) {
        built.refusal = tickRateRefusal(built.image.data(), document.fileName());
    }
    if (built.refusal) {
        session_.setNotice("nothing to play: " + built.refusal.reason);
        return nullptr;
    }
    return std::make_shared<const std::vector<uint8_t>>(std::move(built.image));
}

void EditorRun::startPlay(EditRequest kind) {
    if (!sounding_) {
        session_.setNotice("no audio device: nothing can be heard");
        return;
    }
    const TuneImage image = buildForPlay(kind);
    if (image == nullptr) {
        return;
    }
    FreshPlay fresh = PlaySession::freshPlay(image);
    if (kind == EditRequest::PlayFromCursor) {
        const editing::EditKeys& keys = session_.keys();
        const uint8_t order = static_cast<uint8_t>(keys.orderPosition());
        const bool pattern = keys.cursor().block.kind == authoring::BlockKind::Pattern;
        if (!fresh.model->skipTo(order, pattern ? keys.cursor().row : 0)) {
            session_.setNotice("the tune ends before order position " + std::to_string(order));
            return;
        }
    }
    auto play = std::make_unique<PlaySession>(std::move(fresh));
    session_.playKeys().setPaused(false);
    if (kind == EditRequest::PlayPattern) {
        session_.playKeys().setKeepLooping(true);
    }
    playing_ = kind;
    playImage_ = image;
    audio_.startPlay(std::move(play));
}

bool EditorRun::save(const std::string& path) {
    editing::TuneDocument& document = session_.document();
    if (const Refusal refused = saveSource(path, document.text())) {
        session_.setNotice("not saved: " + refused.reason + "; the file there is as it was");
        return false;
    }
    document.markSaved();
    recovery_.remove();
    session_.setNotice("saved " + path, NoticeKind::Info);
    return true;
}

void EditorRun::quit() {
    quitting_ = true;
    endedAsAsked_ = true;
}

void EditorRun::follow(const EditorSound& sound) {
    if (sound.playing &&
        (playing_ == EditRequest::PlaySong || playing_ == EditRequest::PlayFromCursor)) {
        session_.followPlay(sound.play.order);
    }
}

void EditorRun::poll() {
    const bool playing = audio_.playing();
    session_.setPlaying(playing);
    if (!playing) {
        playing_ = EditRequest::None;
    }
    audio_.setControls(LiveControls::of(session_.playKeys().settings()));
    audio_.freeRetired();
    for (double figure : audio_.takeLatencies()) {
        latencies_.push_back(figure);
    }
}
