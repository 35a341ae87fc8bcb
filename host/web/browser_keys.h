// A browser's key press as the key code the terminal layer hands over, so that the page's keys
// are the terminal's: for the play view's key map (host/common/key_map.h) or for the editor
// (editing/keys/editor_key_codes.h). `key` and `code` are the KeyboardEvent's, in UTF-8; the
// page passes its modifiers as BrowserModifier flags. Nothing in the page's JavaScript spells a
// key code: the browser's names are read here, beside the codes they become.
#ifndef FMTUNE_HOST_WEB_BROWSER_KEYS_H
#define FMTUNE_HOST_WEB_BROWSER_KEYS_H

#include <cstdint>
#include <string>

enum BrowserModifier : uint32_t {
    browserShift = 1,
    browserCtrl = 2,
    browserAlt = 4,
    browserMeta = 8,
};

// -1 for a key the play view has no code for, or one with Ctrl, Alt or Meta (the browser's).
// Digits are read by their key's place, so that Shift with a digit is a solo on every layout.
int playKeyOf(const std::string& key, const std::string& code, uint32_t modifiers);

// -1 for a key the editor has no code for (Ctrl and Meta with anything but a letter stay the
// browser's). Alt with a digit or a letter is read by the key's place, as the play keys are.
int editorKeyOf(const std::string& key, const std::string& code, uint32_t modifiers);

#endif
