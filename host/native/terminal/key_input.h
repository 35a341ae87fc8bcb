// The key test and key read of playback. On a terminal in the foreground: raw input without echo
// for as long as the object lives, so a key press arrives at once and is not shown; the terminal's
// own settings come back when it is destroyed (and at exit, should anything skip the destructor).
// Signals keep working: Ctrl-C still raises SIGINT. Anything else on standard input (a pipe, a
// file) counts byte by byte, and its end is not a key press.
#ifndef FMTUNE_HOST_NATIVE_TERMINAL_KEY_INPUT_H
#define FMTUNE_HOST_NATIVE_TERMINAL_KEY_INPUT_H

class KeyInput {
  public:
    explicit KeyInput(int fd = 0);
    ~KeyInput();
    KeyInput(const KeyInput&) = delete;
    KeyInput& operator=(const KeyInput&) = delete;

    // The key test and the key read in one: waits at most timeoutMs for a key press and, when
    // one came, consumes it and returns true. A key press is one byte, or on a terminal the whole
    // sequence that a key such as an arrow sends.
    bool takeKey(int timeoutMs);

    bool isTerminal() const { return terminal_; }

  private:
    int fd_;
    bool terminal_ = false;
    bool ended_ = false;  // end of input seen: no further keys can come
};

#endif
