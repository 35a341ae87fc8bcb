// The terminal the view is drawn on, through ncurses: full screen while the object lives, the
// terminal's own state back when it goes. Colours where the terminal has them and NO_COLOR does
// not ask for none; without them the styles are bold, dim, underline and reverse. Resizing is
// seen as a new size at the next draw.
#ifndef FMTUNE_HOST_NATIVE_TERMINAL_TERMINAL_SCREEN_H
#define FMTUNE_HOST_NATIVE_TERMINAL_TERMINAL_SCREEN_H

#include <vector>

#include "playback/view/play_view.h"

class TerminalScreen {
  public:
    // The play view takes its keys as the terminal's line discipline leaves them (Ctrl-C still
    // interrupts); the editor takes every key, Ctrl with a letter included, with its modifiers.
    enum class Keys { Play, Editor };

    explicit TerminalScreen(Keys keys = Keys::Play);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    bool isOpen() const { return open_; }
    int width() const;
    int height() const;
    void draw(const std::vector<ViewLine>& lines);
    // Waits at most timeoutMs for a key: a character, a ViewKey, or -1 for none.
    int readKey(int timeoutMs);
    // The same for the editor: a character (Ctrl-letters as 1..26), or one of the editor's key
    // codes with its Shift and Alt flags (editing/keys/editor_key_codes.h).
    int readEditorKey(int timeoutMs);

  private:
    bool open_ = false;
    bool colours_ = false;
};

#endif
