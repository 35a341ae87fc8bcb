// Key sequences written as text, so that one sequence drives the editor's keys here, fmtune edit
// in tmux and the page in chromium: tokens split by spaces, a token in angle brackets a named key
// (<down>, <C-p>, <S-up>, <F3>, <bs>, <space>), any other token its characters one by one.
// Lines starting with '#' are comments.
#ifndef FMTUNE_TESTS_EDITING_KEY_SCRIPT_H
#define FMTUNE_TESTS_EDITING_KEY_SCRIPT_H

#include <string>
#include <vector>

// One key: a named one ("<down>") or a character.
std::vector<std::string> keyTokens(const std::string& script);

// The editor's key codes (editing/keys/editor_key_codes.h) for a script; -1 for a name it does
// not know.
std::vector<int> editorKeys(const std::string& script);

// A script file from tests/editing/.
std::string keyScriptFile(const std::string& name);

#endif
