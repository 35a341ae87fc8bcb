/*
 * Sends each key of an editing session to the first taker in a fixed order: a page shown over the
 * grid, the open bank, the editor, then the play view. The result tells the host what is left for
 * it to do. The document is shared by the editor's keys, the headings and the taking of
 * instruments, while a bank being open changes both what keys mean and what notes are struck with.
 * The host has to report starts and stops through setPlaying, because Space and the order keys act
 * differently during a play.
 */
#include "host/common/edit_session.h"

#include "authoring/source_syntax.h"
#include "editing/commands/derived_sources.h"
#include "editing/commands/instrument_values.h"
#include "editing/keys/editor_key_codes.h"
#include "host/common/bank_output.h"
#include "playback/view/view_line_builder.h"

namespace keys = editing::keys;

// playKey hands codes to the key map without translating them, so a code changed on one side only
// has to stop the build.
static_assert(keys::left == keyLeft && keys::right == keyRight && keys::escape == keyEscape &&
                  keys::up == keyUp && keys::down == keyDown && keys::pageUp == keyPageUp &&
                  keys::pageDown == keyPageDown && keys::home == keyHome && keys::end == keyEnd &&
                  keys::function(1) == keyF1,
              "the editor hands arrows, PgUp PgDn Home End, Esc and F1 to the play keys as their "
              "own codes");

// The initializers lean on the order the members are declared in: `keys_` is built on `document_`,
// and `playKeys_` points into `ownKeys_`.
EditSession::EditSession(std::string text, std::string fileName,
                         std::function<KeyMap::Clock::time_point()> now)
    : document_(std::move(text), std::move(fileName)),
      keys_(document_),
      ownKeys_(std::make_unique<KeyMap>(std::move(now))),
      playKeys_(ownKeys_.get()) {
    takeBeat();
}

// The key map stays the host's and has to outlive the session; `ownKeys_` is null here.
EditSession::EditSession(std::string text, std::string fileName, KeyMap& playKeys)
    : document_(std::move(text), std::move(fileName)), keys_(document_), playKeys_(&playKeys) {
    takeBeat();
}

// Beat rows as the source says them (its tempo's rows a beat), as fmtune play marks them.
void EditSession::takeBeat() {
    const authoring::BuildResult& built = document_.build();
    // A source that does not build, or gives no beat, leaves the key map's beat rows as they are.
    if (!built.refusal && built.beatRows != 0) {
        playKeys_->setBeatRows(built.beatRows);
    }
}

const TuneDisplay& EditSession::display() {
    // Rebuilt only when the revision has moved on. `displayRevision_` starts at UINT64_MAX, so the
    // first call builds too. The reference returned is to the member, whose content a later call
    // may replace.
    if (displayRevision_ != document_.revision()) {
        display_ = TuneDisplay();
        display_.name = viewText(document_.fileName());
        for (const editing::Section& section : document_.outline().sections()) {
            if (section.kind != editing::SectionKind::Instrument) {
                continue;
            }
            const editing::InstrumentRead read =
                editing::readInstrument(document_.outline(), document_.text(), section.number);
            const authoring::Bytes& name = read.instrument.name;
            // An instrument that cannot be read gets an empty name, and the rest are still filled
            // in.
            display_.instrumentNames[section.number] =
                read.refusal ? std::string() : viewText(std::string(name.begin(), name.end()), 64);
        }
        displayRevision_ = document_.revision();
    }
    return display_;
}

void EditSession::followPlay(uint8_t order) {
    // Moves only when a pattern is being edited, the order has really changed and no prompt waits
    // for an answer.
    if (keys_.cursor().block.kind == authoring::BlockKind::Pattern &&
        keys_.orderPosition() != order && keys_.prompt().kind == editing::PromptKind::None) {
        // goToOrder chooses the new block, so the cursor is saved first and only its row and
        // column are put back.
        const editing::GridCursor kept = keys_.cursor();
        keys_.goToOrder(order);
        keys_.moveTo({keys_.cursor().block, kept.row, kept.column});
    }
}

EditAction EditSession::press(int key) {
    notice_.clear();
    noticeKind_ = NoticeKind::Error;
    EditAction action;
    // Read before the key is handed on, since that key may be the answer that closes the prompt.
    // Used again below, it keeps such a key from also reaching the play keys.
    const bool asking = keys_.prompt().kind != editing::PromptKind::None;
    // A page in the grid's place has the keys that move through it; the others still work.
    if (!asking && playKeys_->pageKey(key)) {
        return action;
    }
    if (bank_ != nullptr && !asking && (key & keys::alt) == 0 && bankKey(key, action)) {
        // A successful take has already set its own notice with kind Info; copying the empty one
        // from the action would wipe it.
        if (notice_.empty()) {
            notice_ = action.edit.notice;
        }
        return action;
    }
    // Alt skips the editor and goes straight to the play keys, except during a prompt, which gets
    // every key.
    if (asking || (key & keys::alt) == 0) {
        action.edit = keys_.press(key);
        // Away from the panel, the bank closes.
        if (bank_ != nullptr && keys_.focus() != editing::EditFocus::Instrument) {
            closeBank(action);
        }
        if (action.edit.taken || asking) {
            notice_ = action.edit.notice;
            return action;
        }
    }
    action = playKey(key & ~keys::alt);
    notice_ = action.edit.notice;
    return action;
}

EditAction EditSession::playKey(int key) {
    EditAction action;
    if (key == ' ' && !playing_) {
        action.edit.request = editing::EditRequest::PlayFromCursor;
        return action;
    }
    const ViewAction view = playKeys_->press(key);
    switch (view) {
        // Quitting goes through the editor, whose answer to the request is passed to the host.
        case ViewAction::Quit:
            action.edit = keys_.requestQuit();
            break;
        case ViewAction::PreviousOrder:
        case ViewAction::NextOrder:
            if (playing_) {
                action.play = view;
            } else {
                const size_t at = keys_.orderPosition();
                // At position 0 a step back stays at 0, because subtracting from the unsigned
                // value would wrap to a huge one.
                keys_.goToOrder(view == ViewAction::NextOrder ? at + 1 : (at == 0 ? 0 : at - 1));
            }
            break;
        case ViewAction::NotAKey:
            action.edit.taken = false;
            action.play = ViewAction::NotAKey;
            break;
        case ViewAction::None:
            break;
    }
    return action;
}

Refusal EditSession::openBank(const std::vector<uint8_t>& bytes, const std::string& name) {
    TakenBank taken = takeBank(bytes, name);
    // Both checks come before `bank_` is touched, so a refused file leaves a bank that is already
    // open in place.
    if (taken.refusal) {
        return taken.refusal;
    }
    if (listedInstruments(taken.bank).empty()) {
        return Refusal::because(name + " holds no instrument");
    }
    bank_ = std::make_unique<BankBrowser>(std::move(taken));
    keys_.press(keys::function(3));
    return Refusal();
}

std::string EditSession::auditionSource() const {
    if (bank_ != nullptr) {
        return bank_->auditionSource();
    }
    return editing::instrumentsSource(document_.outline(), document_.text());
}

// Notes go back to the tune's own instruments though its text has not changed, so the flag is what
// tells the host to fetch auditionSource again.
void EditSession::closeBank(EditAction& action) {
    bank_.reset();
    action.instrumentsChanged = true;
}

// The keys of an open bank. Those it does not take and that would change what the panel hides
// (digits, deletions) do nothing; the others (function keys, undo, saves, the settings, the
// play keys) are the editor's as ever.
bool EditSession::bankKey(int key, EditAction& action) {
    if (bank_->move(key)) {
        action.instrumentsChanged = true;
        return true;
    }
    switch (key) {
        case keys::escape:
            closeBank(action);
            return true;
        case keys::enter:
        case '\r':
            takeFromBank(false, action);
            return true;
        case keys::ctrl('a'):
            takeFromBank(true, action);
            return true;
        case keys::ctrl('b'):
            action.edit.request = editing::EditRequest::OpenBank;
            return true;
        default:
            break;
    }
    // Notes are struck with instrument 1 because auditionSource gives the bank's chosen instrument
    // as 01. Tried before the filter below, so lowercase letters that are piano keys still sound.
    if (const std::optional<editing::Audition> note = keys_.panelNote(key, 1)) {
        action.edit.audition = note;
        return true;
    }
    // Of the printable characters, digits and lowercase letters are held back: '+' and 'Q' go on
    // to the editor, '5' does not. A key held back still counts as taken and gets the hint as its
    // notice.
    const bool passes =
        (key >= keys::function(1) && key <= keys::function(12)) || key == keys::ctrl('z') ||
        key == keys::ctrl('y') || key == keys::ctrl('s') || key == keys::ctrl('g') ||
        key == keys::ctrl('q') || key == keys::left || key == keys::right ||
        (key >= 0x20 && key < 0x7F && !(key >= '0' && key <= '9') && !(key >= 'a' && key <= 'z'));
    if (passes) {
        return false;
    }
    action.edit.notice =
        "a bank is open: Up Down choose, note keys hear, Enter or Ctrl-A takes, "
        "Esc goes back";
    return true;
}

void EditSession::takeFromBank(bool asNew, EditAction& action) {
    const editing::TuneDocument& document = document_;
    int number = keys_.settings().instrument;
    if (asNew) {
        number = -1;
        // The second condition ends the loop at the first free number; if none is free, `number`
        // is still -1.
        for (int n = 1; n <= 0x7F && number < 0; ++n) {
            if (document.outline().instrument(static_cast<uint8_t>(n)) == nullptr) {
                number = n;
            }
        }
        if (number < 0) {
            action.edit.notice = "every instrument number 01..7F is taken";
            return;
        }
    }
    const size_t index = bank_->chosen();
    // Asked before apply, after which the number would be present in either case.
    const bool replacing = document.outline().instrument(static_cast<uint8_t>(number)) != nullptr;
    const editing::EditOutcome outcome =
        document_.apply(takeCommand(bank_->bank(), index, static_cast<uint8_t>(number)));
    action.edit.changed = outcome.changed;
    // The bank stays open when nothing was changed, so another instrument can be chosen.
    if (!outcome.changed) {
        action.edit.notice = outcome.refusal.reason;
        return;
    }
    // Copied, because closeBank below destroys the browser that holds the name.
    const authoring::Bytes name = bank_->bank().bank.instruments[index].record.name;
    keys_.setInstrument(static_cast<uint8_t>(number));
    closeBank(action);
    setNotice("took " + viewText(std::string(name.begin(), name.end()), 40) + " as instrument " +
                  authoring::syntax::hex2(static_cast<uint8_t>(number)) +
                  (replacing ? " in its place" : "") + "; Ctrl-Z undoes it",
              NoticeKind::Info);
}
