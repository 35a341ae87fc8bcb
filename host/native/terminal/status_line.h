// The line that shows how far a command has got. On a terminal it is one line rewritten in place.
// Anywhere else (a file, a pipe, a log) carriage returns would pile up: a render's progress bar
// shows nothing there, and a play's status gives each stage (a tune's order position, say) a line
// of its own, written when the stage is new.
#ifndef FMTUNE_HOST_NATIVE_TERMINAL_STATUS_LINE_H
#define FMTUNE_HOST_NATIVE_TERMINAL_STATUS_LINE_H

#include <cstdint>
#include <cstdio>
#include <string>

class StatusLine {
  public:
    enum class OffTerminal : uint8_t { Nothing, LineEachStage };
    // Shows nothing unless `enabled`, nor off a terminal unless `off` says so.
    StatusLine(std::FILE* out, bool enabled, OffTerminal off = OffTerminal::Nothing);
    ~StatusLine() { finish(); }
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    bool shown() const { return enabled_; }
    bool inPlace() const { return terminal_; }
    // On a terminal the text replaces the line; elsewhere it is written as a line when `stage`
    // differs from that of the last line written (the first text always is).
    void show(const std::string& text, uint64_t stage = 0);
    // Leaves the last text standing and moves to the next line; elsewhere, writes the last text
    // when its line was not written, so that the end of the output says where the play stopped.
    void finish();
    // Removes the line, for a command that failed and reports why instead.
    void clear();

  private:
    void write(const std::string& text);

    std::FILE* out_;
    bool enabled_;
    bool terminal_;
    bool dirty_ = false;  // on a terminal: a line stands without its line end
    std::string last_;    // elsewhere: the last text shown, and the last line written
    std::string written_;
    bool anyWritten_ = false;
    uint64_t writtenStage_ = 0;
};

// "[#####-----]  42%" in `width` cells between the brackets.
std::string progressBar(double fraction, int width);

#endif
