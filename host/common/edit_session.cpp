#include "host/common/edit_session.h"

#include "editing/commands/instrument_values.h"
#include "editing/keys/editor_key_codes.h"
#include "playback/view/view_line_builder.h"

namespace keys = editing::keys;

static_assert(keys::left == keyLeft && keys::right == keyRight && keys::escape == keyEscape &&
                  keys::up == keyUp && keys::down == keyDown && keys::pageUp == keyPageUp &&
                  keys::pageDown == keyPageDown && keys::home == keyHome && keys::end == keyEnd &&
                  keys::function(1) == keyF1,
              "the editor hands arrows, PgUp PgDn Home End, Esc and F1 to the play keys as their "
              "own codes");

EditSession::EditSession(std::string text, std::string fileName,
                         std::function<KeyMap::Clock::time_point()> now)
    : document_(std::move(text), std::move(fileName)),
      keys_(document_),
      ownKeys_(std::make_unique<KeyMap>(std::move(now))),
      playKeys_(ownKeys_.get()) {
    takeBeat();
}

EditSession::EditSession(std::string text, std::string fileName, KeyMap& playKeys)
    : document_(std::move(text), std::move(fileName)), keys_(document_), playKeys_(&playKeys) {
    takeBeat();
}

// Beat rows as the source says them (its tempo's rows a beat), as fmtune play marks them.
void EditSession::takeBeat() {
    const authoring::BuildResult& built = document_.build();
    if (!built.refusal && built.beatRows != 0) {
        playKeys_->setBeatRows(built.beatRows);
    }
}

const TuneDisplay& EditSession::display() {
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
            display_.instrumentNames[section.number] =
                read.refusal ? std::string() : viewText(std::string(name.begin(), name.end()), 64);
        }
        displayRevision_ = document_.revision();
    }
    return display_;
}

void EditSession::followPlay(uint8_t order) {
    if (keys_.cursor().block.kind == authoring::BlockKind::Pattern &&
        keys_.orderPosition() != order && keys_.prompt().kind == editing::PromptKind::None) {
        const editing::GridCursor kept = keys_.cursor();
        keys_.goToOrder(order);
        keys_.moveTo({keys_.cursor().block, kept.row, kept.column});
    }
}

EditAction EditSession::press(int key) {
    notice_.clear();
    noticeKind_ = NoticeKind::Error;
    EditAction action;
    const bool asking = keys_.prompt().kind != editing::PromptKind::None;
    // A page in the grid's place has the keys that move through it; the others still work.
    if (!asking && playKeys_->pageKey(key)) {
        return action;
    }
    if (asking || (key & keys::alt) == 0) {
        action.edit = keys_.press(key);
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
        case ViewAction::Quit:
            action.edit = keys_.requestQuit();
            break;
        case ViewAction::PreviousOrder:
        case ViewAction::NextOrder:
            if (playing_) {
                action.play = view;
            } else {
                const size_t at = keys_.orderPosition();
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
