// The one line on a terminal that shows how far a command has got, rewritten in place.
#ifndef FMTUNE_HOST_NATIVE_TERMINAL_STATUS_LINE_H
#define FMTUNE_HOST_NATIVE_TERMINAL_STATUS_LINE_H

#include <cstdio>
#include <string>

class StatusLine {
  public:
    // Shows nothing unless `enabled` and `out` is a terminal.
    StatusLine(std::FILE* out, bool enabled);
    ~StatusLine() { finish(); }
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    bool shown() const { return enabled_; }
    void show(const std::string& text);
    // Leaves the last text standing and moves to the next line.
    void finish();
    // Removes the line, for a command that failed and reports why instead.
    void clear();

  private:
    std::FILE* out_;
    bool enabled_;
    bool dirty_ = false;
};

// "[#####-----]  42%" in `width` cells between the brackets.
std::string progressBar(double fraction, int width);

#endif
