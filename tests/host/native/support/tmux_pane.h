// A program on a real pseudo-terminal: tmux runs it in a pane of a known size, types its keys
// and hands back the screen as text.
#ifndef FMTUNE_TESTS_HOST_NATIVE_SUPPORT_TMUX_PANE_H
#define FMTUNE_TESTS_HOST_NATIVE_SUPPORT_TMUX_PANE_H

#include <functional>
#include <string>

// A command's standard output.
std::string run(const std::string& command);

class TmuxPane {
  public:
    // `tag` tells apart the panes one test runs one after the other.
    TmuxPane(const std::string& command, int width, int height, const std::string& tag = "");
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    std::string screen() const;
    // The screen with its attributes as the terminal's own escape sequences.
    std::string styledScreen() const;
    // Key names as tmux send-keys takes them ("Space", "C-s", "Left").
    void keys(const std::string& names) const;
    // Characters typed as they are.
    void type(const std::string& text) const;
    // A key script of tests/editing (key_script.h), key by key.
    void typeScript(const std::string& script) const;
    void resize(int width, int height) const;
    // The process the pane runs (the command's own, when it starts with exec).
    int processId() const;
    // Whether the pane's command still runs; when it has ended the pane stays, its screen as the
    // command left it.
    bool alive() const;
    // Polls the screen until `test` holds, for at most `seconds`.
    bool waitFor(const std::function<bool(const std::string&)>& test, double seconds) const;

  private:
    std::string tmux() const { return "tmux -L " + socket_ + " -f /dev/null"; }
    static inline int panesMade_ = 0;
    std::string socket_;
};

#endif
