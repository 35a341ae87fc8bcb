/*
 * Keeps a progress text current on a stream, in a way fixed at construction by whether that stream
 * is a terminal. On one, show() overwrites the line and sets dirty_ until finish() or clear()
 * settles it; elsewhere it writes at a new stage and keeps the latest text for finish().
 */
#include "host/native/terminal/status_line.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

StatusLine::StatusLine(std::FILE* out, bool enabled, OffTerminal off)
    : out_(out),
      enabled_(enabled && (isatty(fileno(out)) != 0 || off == OffTerminal::LineEachStage)),
      terminal_(isatty(fileno(out)) != 0) {}

void StatusLine::show(const std::string& text, uint64_t stage) {
    if (!enabled_) {
        return;
    }
    if (!terminal_) {
        last_ = text;
        if (!anyWritten_ || stage != writtenStage_) {
            write(text);
            writtenStage_ = stage;
        }
        return;
    }
    // Carriage return, the text, then erase whatever a longer earlier text left behind.
    std::fprintf(out_, "\r%s\033[K", text.c_str());
    std::fflush(out_);
    dirty_ = true;
}

void StatusLine::write(const std::string& text) {
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
    written_ = text;
    anyWritten_ = true;
}

void StatusLine::finish() {
    // After "a" and "b" at stage 0 only "a" is out, so "b" is written here. That makes both
    // strings equal, so the destructor's repeat call adds nothing.
    if (!terminal_ && enabled_ && !last_.empty() && last_ != written_) {
        write(last_);
    }
    if (dirty_) {
        std::fputc('\n', out_);
        std::fflush(out_);
        dirty_ = false;
    }
}

void StatusLine::clear() {
    if (dirty_) {
        std::fputs("\r\033[K", out_);
        std::fflush(out_);
        dirty_ = false;
    }
}

std::string progressBar(double fraction, int width) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Rounding down holds back the full bar until 1.0: 0.999 at width 10 gives nine '#', one '-'
    // and 99%.
    const int filled = static_cast<int>(std::floor(fraction * width));
    std::string bar = "[";
    bar.append(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(width - filled), '-');
    char percent[16];
    std::snprintf(percent, sizeof percent, "] %3d%%", static_cast<int>(std::floor(fraction * 100)));
    return bar + percent;
}
