// One editing session of a tune's source, the same in the terminal and the page: the document,
// the editor's keys and the play view's keys, one key at a time. A key of the play view pressed
// with Alt is that key; those the editor does not take (space, ?, + -, [ ], l, Shift with a
// digit, Esc) work without Alt too and keep their meaning, so that a key means the same in
// fmtune play, fmtune edit and the page. Space with nothing playing plays from the cursor.
#ifndef FMTUNE_HOST_COMMON_EDIT_SESSION_H
#define FMTUNE_HOST_COMMON_EDIT_SESSION_H

#include <functional>
#include <memory>
#include <string>

#include "editing/commands/tune_document.h"
#include "editing/keys/edit_keys.h"
#include "host/common/bank_browser.h"
#include "host/common/key_map.h"
#include "playback/view/play_view.h"

struct EditAction {
    editing::EditKeyResult edit;
    // A step through the order list while a play runs, for the host to seek; NotAKey for a key
    // neither the editor nor the play view takes.
    ViewAction play = ViewAction::None;
    // The instruments notes are struck with (auditionSource) may have changed without the text
    // changing: a bank opened or closed, another of its instruments chosen.
    bool instrumentsChanged = false;
};

class EditSession {
  public:
    // With a key map of its own, on the clock `now`.
    EditSession(std::string text, std::string fileName,
                std::function<KeyMap::Clock::time_point()> now);
    // With the host's key map, which its player shares (the page's), so that what the keys set
    // (mute, volume, looping) is one setting whether the editor or the player took them.
    EditSession(std::string text, std::string fileName, KeyMap& playKeys);
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    EditAction press(int key);

    editing::TuneDocument& document() { return document_; }
    editing::EditKeys& keys() { return keys_; }
    KeyMap& playKeys() { return *playKeys_; }
    void setPlaying(bool playing) { playing_ = playing; }
    // While the song plays, the grid shows the pattern at the order position that plays, as a
    // tracker follows its song; the cursor keeps its row and channel.
    void followPlay(uint8_t order);
    // The tune as the play view names it (its file, its instruments), for the view's headings;
    // made again when the text changes.
    const TuneDisplay& display();
    bool playing() const { return playing_; }

    // A bank for the instrument panel, from its bytes as the host has them and named as the user
    // knows it: its instruments listed and chosen from on the panel, heard on its piano keys and
    // taken into the tune (Enter in place of the panel's instrument, Ctrl-A as a new one; each
    // one change that undo takes back), until Esc. Shows the panel. A bank that cannot be read,
    // or lists nothing, is refused in one line and nothing changes.
    Refusal openBank(const std::vector<uint8_t>& bytes, const std::string& name);
    // The open bank, or null.
    const BankBrowser* bank() const { return bank_.get(); }
    // The instruments notes played live are struck with, as tune source: the tune's own, or the
    // open bank's chosen instrument as instrument 01.
    std::string auditionSource() const;
    // The host may not save the file over (another editor holds it): the title says so.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool readOnly() const { return readOnly_; }

    // The line for the moment under the view: what a key came to, or what the host says (a
    // save, a play that cannot start). A key clears it.
    const std::string& notice() const { return notice_; }
    NoticeKind noticeKind() const { return noticeKind_; }
    void setNotice(std::string text, NoticeKind kind = NoticeKind::Error) {
        notice_ = std::move(text);
        noticeKind_ = kind;
    }

  private:
    EditAction playKey(int key);
    void takeBeat();
    bool bankKey(int key, EditAction& action);
    void takeFromBank(bool asNew, EditAction& action);
    void closeBank(EditAction& action);

    editing::TuneDocument document_;
    editing::EditKeys keys_;
    std::unique_ptr<KeyMap> ownKeys_;
    KeyMap* playKeys_;
    bool playing_ = false;
    bool readOnly_ = false;
    std::string notice_;
    NoticeKind noticeKind_ = NoticeKind::Error;
    TuneDisplay display_;
    uint64_t displayRevision_ = UINT64_MAX;
    std::unique_ptr<BankBrowser> bank_;
};

#endif
