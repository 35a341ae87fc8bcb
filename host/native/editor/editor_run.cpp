/*
 * Carries out what each key asks for and keeps the session, the sound and the file in step. act
 * takes a key's result in a fixed order: instruments, note, the consequences of a change, then the
 * request; poll runs each pass and brings back what happened without a key. A question to the user
 * spans two keys: asked_ and askedName_ hold its subject until answer takes it up. playing_ and
 * playImage_ tell what was started, while instruments_, recoveryFault_ and toldOnDisk_ remember
 * what was last sent or told, so that it is not repeated.
 */
#include "host/native/editor/editor_run.h"

#include "authoring/tune_authoring.h"
#include "editing/commands/derived_sources.h"
#include "host/common/bank_intake.h"
#include "host/native/files/input_file.h"
#include "playback/intake/tune_intake.h"

using editing::EditRequest;
using OnDisk = EditedFile::OnDisk;

namespace {

// How soon another writer's change is told: a look is one lstat, and the file is read again only
// when that has changed.
constexpr std::chrono::milliseconds lookInterval{200};

}  // namespace

// Takes the current audition source as what the chip already has, so the LiveDevice must have been
// made from the same text just before. Nothing is built until that source differs.
EditorRun::EditorRun(EditSession& session, LiveDevice& audio, EditedFile& file, bool sounding)
    : session_(session), audio_(audio), file_(file), sounding_(sounding) {
    instruments_ = session_.auditionSource();
    session_.setReadOnly(!file_.heldBy().empty());
}

void EditorRun::act(const EditAction& action, Clock::time_point keyTime) {
    const editing::EditKeyResult& edit = action.edit;
    // A bank opened, closed or another of its instruments chosen: the chip's instruments before
    // the note that is to sound with them.
    if (action.instrumentsChanged && !edit.changed) {
        // With a changed text this is left to afterChange, so that the build does not hold up the
        // note.
        useInstruments();
    }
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
        // Null until a first play has started, so there is nothing to step through before then.
        if (playImage_ != nullptr) {
            audio_.step(action.play == ViewAction::NextOrder ? 1 : -1);
        }
    }
}

// A change: the chip gets instruments that changed, the recovery file the text, a play the new
// build where it stands.
void EditorRun::afterChange() {
    editing::TuneDocument& document = session_.document();
    // Comes before the rebuild below, so that notes struck by hand and the play both follow the
    // edit.
    useInstruments();
    if (document.modified()) {
        const Refusal refused = file_.keep(document.text());
        // The same fault is told once, not at every keystroke, which would hide all other notices.
        if (refused && refused.reason != recoveryFault_) {
            session_.setNotice("changes are not kept for recovery: " + refused.reason);
        }
        recoveryFault_ = refused.reason;
    } else {
        // An undo back to the saved text lands here: the file holds everything, so there is
        // nothing to recover.
        file_.recovery().remove();
    }
    // playing_ tells which kind to build, and the device whether it still sounds, since playing_
    // is only cleared by the next poll. If the text does not build at the moment, the old image
    // plays on.
    if (playing_ != EditRequest::None && audio_.playing()) {
        const TuneImage image = buildForPlay(playing_);
        if (image != nullptr) {
            playImage_ = image;
            audio_.rebuild(image);
        }
    }
}

void EditorRun::request(const editing::EditKeyResult& edit) {
    // There is no default case, so a compiler that warns about switches can point out a request
    // added later and not handled here.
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
            saveAsked(false);
            break;
        case EditRequest::SaveAs:
            saveAs(edit.fileName, false);
            break;
        case EditRequest::Quit:
            quit();
            break;
        case EditRequest::SaveAndQuit:
            saveAsked(true);
            break;
        case EditRequest::Answer:
            answer(edit.answer);
            break;
        case EditRequest::OpenBank:
            openBank(edit.fileName);
            break;
        case EditRequest::WriteWav:
        case EditRequest::WriteFlac:
        case EditRequest::WriteVgm:
            write(edit);
            break;
    }
}

// The instruments notes are struck with, when they are other than the chip has.
void EditorRun::useInstruments() {
    const std::string instruments = session_.auditionSource();
    // Comparing the sources spares a build for edits that leave the instruments alone, such as
    // most notes typed into a pattern.
    if (instruments != instruments_) {
        const authoring::BuildResult built =
            authoring::buildTune(instruments, session_.document().fileName());
        // The source is remembered only once it has built. After a failure the chip keeps its old
        // instruments, and the next call tries again.
        if (!built.refusal) {
            audio_.useInstruments(std::make_shared<const std::vector<uint8_t>>(built.image));
            instruments_ = instruments;
        }
    }
}

// A bank named in the panel, read as any bank is, within its kind's limit.
void EditorRun::openBank(const std::string& path) {
    // Without a name this only puts the question; the answer comes back as another OpenBank
    // request with the name filled in.
    if (path.empty()) {
        session_.keys().askBankFile();
        return;
    }
    std::vector<uint8_t> bytes;
    Refusal refused = readWholeFile(path, bytes, SizeRule{bankInputLimit, bankTooLarge});
    if (!refused) {
        refused = session_.openBank(bytes, path);
    }
    if (refused) {
        session_.setNotice(refused.reason);
        return;
    }
    // The session may now audition from the bank, so the chip is brought up to date before the
    // next note.
    useInstruments();
}

// A save over the file as it was read; one that another writer has changed since asks first,
// so that their change is not lost unseen.
void EditorRun::saveAsked(bool thenQuit) {
    if (!file_.named()) {
        session_.keys().askSaveAs();
        return;
    }
    if (!file_.heldBy().empty()) {
        session_.setNotice("read-only: " + file_.heldBy() + " is editing " + file_.path() +
                           "; Ctrl-G saves under another name");
        return;
    }
    // Only a changed file asks. One that was removed holds nothing to lose, so the save goes on
    // and writes it again.
    if (file_.onDisk() == OnDisk::Changed) {
        asked_ = Asked::ChangedOnDisk;
        // Kept for answer, because the key that settles the question does not say whether a quit
        // was to follow.
        quitAfterSave_ = thenQuit;
        session_.keys().askChoice(file_.path() +
                                  " changed on disk: o write over it, r reload it (Ctrl-Z "
                                  "undoes that), e save elsewhere, other keys: back");
        return;
    }
    // A save that fails leaves the editor open with the text in it.
    if (save() && thenQuit) {
        quit();
    }
}

void EditorRun::answer(int key) {
    const Asked asked = asked_;
    // Cleared before acting, since what follows may ask a question of its own: saveAs can lead to
    // saveAsked, which sets asked_ again. Clearing it afterwards would lose that question.
    asked_ = Asked::Nothing;
    // Folds capitals: 'O' is 79, and 79 - 65 + 97 gives 111, 'o'. Other key codes pass unchanged.
    key = key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
    if (asked == Asked::ChangedOnDisk) {
        if (key == 'o') {
            if (save() && quitAfterSave_) {
                quit();
            }
        } else if (key == 'r') {
            reload();
        } else if (key == 'e') {
            session_.keys().askSaveAs();
        }
    } else if (asked == Asked::ReplaceFile && key == 'o') {
        saveAs(askedName_, true);
    } else if (asked == Asked::WriteOver) {
        if (key == 'o') {
            writeOver();
        } else {
            session_.setNotice(askedName_ + " kept; nothing written", NoticeKind::Info);
        }
    }
}

bool EditorRun::save() {
    editing::TuneDocument& document = session_.document();
    if (const Refusal refused = file_.save(document.text())) {
        session_.setNotice("not saved: " + refused.reason + "; the file there is as it was");
        return false;
    }
    // Marked only after the write has succeeded, so a failed save still counts as unsaved changes.
    // Resetting toldOnDisk_ lets a later change by another program be told anew.
    document.markSaved();
    toldOnDisk_ = OnDisk::AsRead;
    session_.setNotice("saved " + file_.path(), NoticeKind::Info);
    return true;
}

// Another file of that name is only written over when the writer has said so.
void EditorRun::saveAs(const std::string& path, bool replaceAsked) {
    const EditedFile::Over over = file_.saveAsWouldReplace(path);
    // Typing the open file's own name is an ordinary save, with the check for changes on disk.
    // While somebody else holds the file, it goes on to file_.saveAs instead.
    if (over == EditedFile::Over::ThisFile && file_.heldBy().empty()) {
        saveAsked(false);
        return;
    }
    // The name is kept for the answer, which calls back with replaceAsked set and so passes this
    // test.
    if (over == EditedFile::Over::AnotherFile && !replaceAsked) {
        asked_ = Asked::ReplaceFile;
        askedName_ = path;
        session_.keys().askChoice(path + " is there already: o write over it, other keys: back");
        return;
    }
    editing::TuneDocument& document = session_.document();
    if (const Refusal refused = file_.saveAs(path, document.text())) {
        session_.setNotice("not saved: " + refused.reason);
        return;
    }
    // The document takes the new name only once the file is written. The read-only state belonged
    // to the old file, so it is lifted here.
    document.setFileName(path);
    document.markSaved();
    session_.setReadOnly(false);
    toldOnDisk_ = OnDisk::AsRead;
    session_.setNotice("saved " + path, NoticeKind::Info);
}

// The file's text as it is now, as one step that undo takes back.
void EditorRun::reload() {
    std::string text;
    if (const Refusal refused = file_.reload(text)) {
        session_.setNotice("not reloaded: " + refused.reason);
        return;
    }
    editing::TuneDocument& document = session_.document();
    document.replaceAll(text);
    // Must precede afterChange: with the document unmodified, that removes the recovery file
    // instead of writing the text just read into it.
    document.markSaved();
    // Goes to the same order position again, so that the cursor is placed by the new text and not
    // by blocks of the old one.
    session_.keys().goToOrder(session_.keys().orderPosition());
    afterChange();
    toldOnDisk_ = OnDisk::AsRead;
    session_.setNotice("reloaded " + file_.path() + "; Ctrl-Z brings back what it replaced",
                       NoticeKind::Info);
}

// Another writer's change is told as soon as it is seen, once.
void EditorRun::lookAtDisk() {
    const Clock::time_point now = Clock::now();
    // nextLook_ starts at the clock's epoch, so the first poll already looks. An untitled tune has
    // no file to look at.
    if (now < nextLook_ || !file_.named()) {
        return;
    }
    nextLook_ = now + lookInterval;
    const OnDisk disk = file_.onDisk();
    if (disk == toldOnDisk_) {
        return;
    }
    // Stored for every state, also a return to AsRead, so that a second change after it is told
    // again.
    toldOnDisk_ = disk;
    if (disk == OnDisk::Changed) {
        session_.setNotice(file_.path() +
                           " changed on disk: another program wrote it; Ctrl-S asks before "
                           "writing over it");
    } else if (disk == OnDisk::Removed) {
        session_.setNotice(file_.path() + " was removed on disk; Ctrl-S writes it again");
    }
}

// The song as it builds, or one pattern of it looped; nullptr, with the reason shown, when it
// does not build.
TuneImage EditorRun::buildForPlay(EditRequest kind) {
    editing::TuneDocument& document = session_.document();
    // The song has to build even when one pattern is wanted, because the loop's source is derived
    // from its outline and text.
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
    // Checked on whichever image was built last, the song's or the loop's, before anything is
    // handed to the sound.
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
    // The new play is prepared apart from the one that sounds, so a return further down leaves the
    // old one playing.
    FreshPlay fresh = PlaySession::freshPlay(image);
    if (kind == EditRequest::PlayFromCursor) {
        const editing::EditKeys& keys = session_.keys();
        const uint8_t order = static_cast<uint8_t>(keys.orderPosition());
        // The cursor's row counts within a pattern. In a riff it says nothing about the song, so
        // the play starts at the order position's row 0.
        const bool pattern = keys.cursor().block.kind == authoring::BlockKind::Pattern;
        if (!fresh.model->skipTo(order, pattern ? keys.cursor().row : 0)) {
            session_.setNotice("the tune ends before order position " + std::to_string(order));
            return;
        }
    }
    auto play = std::make_unique<PlaySession>(std::move(fresh));
    session_.playKeys().setPaused(false);
    // The other kinds leave the looping setting as the user has it.
    if (kind == EditRequest::PlayPattern) {
        session_.playKeys().setKeepLooping(true);
    }
    playing_ = kind;
    playImage_ = image;
    audio_.startPlay(std::move(play));
}

void EditorRun::quit() {
    // Both flags are set together; a stop signal sets neither, which is how runEditor tells the
    // two ends apart.
    quitting_ = true;
    endedAsAsked_ = true;
}

void EditorRun::follow(const EditorSound& sound) {
    // A looped pattern is left out: its image comes from a derived source, whose order positions
    // are not the song's.
    if (sound.playing &&
        (playing_ == EditRequest::PlaySong || playing_ == EditRequest::PlayFromCursor)) {
        session_.followPlay(sound.play.order);
    }
}

void EditorRun::poll() {
    const bool playing = audio_.playing();
    session_.setPlaying(playing);
    // Also covers a play that ended by itself, so that later edits do not build a song nobody
    // hears.
    if (!playing) {
        playing_ = EditRequest::None;
    }
    audio_.setControls(LiveControls::of(session_.playKeys().settings()));
    // What the sound has finished with is freed here, on the loop's thread.
    audio_.freeRetired();
    for (double figure : audio_.takeLatencies()) {
        latencies_.push_back(figure);
    }
    const std::string written = writes_.takeOutcome();
    if (!written.empty()) {
        // The kind hangs on the text: EditorWrites::write begins a success with "wrote ", and
        // anything else is shown as an error. Changing that wording changes the notice's kind.
        session_.setNotice(written,
                           written.rfind("wrote ", 0) == 0 ? NoticeKind::Info : NoticeKind::Error);
    }
    lookAtDisk();
}
