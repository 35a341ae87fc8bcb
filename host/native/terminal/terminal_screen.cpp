#include "host/native/terminal/terminal_screen.h"

#include "editing/keys/editor_key_codes.h"

#include <curses.h>

#include <cstdlib>

#include "host/common/key_map.h"

namespace {

// Numbers start at 1 because curses keeps pair 0 for the terminal's default colours.
enum Pair : short {
    pairTitle = 1,
    pairPlaying,
    pairMuted,
    pairLow,
    pairMid,
    pairHigh,
    pairCurrent,
    pairError,
    pairInstrument,
    pairCommand,
    pairBeat,
    pairNotice,
    pairSelected
};

// An escape key alone would otherwise wait a second for the rest of a sequence.
constexpr int escapeDelayMs = 25;

attr_t attributeOf(ViewStyle style, bool colours) {
    auto pair = [colours](short number, attr_t fallback) {
        // Without colours no pair is asked for, since init_pair has not run, and the fallback
        // attribute stands in: Current becomes bold reverse.
        return colours ? static_cast<attr_t>(COLOR_PAIR(number)) : fallback;
    };
    switch (style) {
        case ViewStyle::Plain:
            return A_NORMAL;
        case ViewStyle::Title:
            return A_BOLD | pair(pairTitle, A_NORMAL);
        case ViewStyle::Heading:
            return A_BOLD;
        case ViewStyle::Playing:
            return A_BOLD | pair(pairPlaying, A_REVERSE);
        case ViewStyle::Muted:
            return pair(pairMuted, A_DIM);
        case ViewStyle::Dim:
            return A_DIM;
        case ViewStyle::MeterLow:
            return pair(pairLow, A_NORMAL);
        case ViewStyle::MeterMid:
            return pair(pairMid, A_NORMAL);
        case ViewStyle::MeterHigh:
            return A_BOLD | pair(pairHigh, A_NORMAL);
        case ViewStyle::Current:
            return A_BOLD | pair(pairCurrent, A_REVERSE);
        case ViewStyle::Error:
            return A_BOLD | pair(pairError, A_NORMAL);
        case ViewStyle::Note:
            return colours ? A_BOLD : A_NORMAL;
        case ViewStyle::Instrument:
            return pair(pairInstrument, A_NORMAL);
        case ViewStyle::Command:
            return pair(pairCommand, A_NORMAL);
        case ViewStyle::Beat:
            return A_BOLD | pair(pairBeat, A_UNDERLINE);
        case ViewStyle::Notice:
            return A_BOLD | pair(pairNotice, A_NORMAL);
        case ViewStyle::Cursor:
            return A_BOLD | A_REVERSE;
        case ViewStyle::Selected:
            return pair(pairSelected, A_REVERSE);
    }
    return A_NORMAL;
}

// A beat row stands out as a whole: bright, nothing of it dimmed.
attr_t lineAttribute(attr_t attribute, bool beatRow) {
    // Dim is cleared before bold is added, so a Dim span on a beat row ends as plain bold.
    return beatRow ? (attribute & ~A_DIM) | A_BOLD : attribute;
}

// The convention of NO_COLOR: set and not empty, it asks for no colours.
bool coloursWanted() {
    const char* noColour = std::getenv("NO_COLOR");
    // has_colors needs a running curses, so this may be called only after initscr.
    return (noColour == nullptr || *noColour == '\0') && has_colors();
}

}  // namespace

TerminalScreen::TerminalScreen(Keys keys) {
    set_escdelay(escapeDelayMs);
    if (initscr() == nullptr) {
        return;
    }
    open_ = true;
    if (keys == Keys::Editor) {
        raw();
    } else {
        cbreak();
    }
    noecho();
    // Without keypad an arrow key arrives as separate escape bytes, and readKey would report the
    // first as Escape.
    keypad(stdscr, TRUE);
    curs_set(0);
    if (coloursWanted()) {
        colours_ = true;
        start_color();
        // Makes -1 valid in init_pair as the terminal's own background; it has to follow
        // start_color.
        use_default_colors();
        init_pair(pairTitle, COLOR_CYAN, -1);
        init_pair(pairPlaying, COLOR_BLACK, COLOR_CYAN);
        init_pair(pairMuted, COLOR_RED, -1);
        init_pair(pairLow, COLOR_GREEN, -1);
        init_pair(pairMid, COLOR_YELLOW, -1);
        init_pair(pairHigh, COLOR_RED, -1);
        init_pair(pairCurrent, COLOR_BLACK, COLOR_YELLOW);
        init_pair(pairError, COLOR_RED, -1);
        init_pair(pairInstrument, COLOR_CYAN, -1);
        init_pair(pairCommand, COLOR_MAGENTA, -1);
        init_pair(pairBeat, COLOR_YELLOW, -1);
        init_pair(pairNotice, COLOR_GREEN, -1);
        init_pair(pairSelected, COLOR_BLACK, COLOR_BLUE);
    }
}

TerminalScreen::~TerminalScreen() {
    if (open_) {
        endwin();
    }
}

int TerminalScreen::width() const {
    return COLS;
}

int TerminalScreen::height() const {
    return LINES;
}

void TerminalScreen::draw(const std::vector<ViewLine>& lines) {
    erase();
    for (size_t row = 0; row < lines.size() && static_cast<int>(row) < LINES; ++row) {
        const ViewLine& line = lines[row];
        const int y = static_cast<int>(row);
        attrset(lineAttribute(A_NORMAL, line.beatRow));
        // The whole text goes down first, then the spans are written over their parts; where spans
        // overlap, the later one wins.
        mvaddnstr(y, 0, line.text.c_str(), static_cast<int>(line.text.size()));
        for (const ViewSpan& span : line.spans) {
            if (span.start >= line.text.size()) {
                continue;
            }
            attrset(lineAttribute(attributeOf(span.style, colours_), line.beatRow));
            // start is both byte offset and column, so the text needs one byte a column. Writing
            // stops at the string's end: start 8, length 5 in a 10-byte text writes 2 bytes.
            mvaddnstr(y, static_cast<int>(span.start), line.text.c_str() + span.start,
                      static_cast<int>(span.length));
            attrset(A_NORMAL);
        }
    }
    refresh();
}

// The editor's reading, which knows the sequences terminfo does not name (End as ESC [ 4 ~ under
// a TERM that says otherwise, say): the codes they share are the play view's own
// (host/common/edit_session.cpp holds them together). The view has no use for Shift and Alt with
// them: Esc and a key at once is that key.
int TerminalScreen::readKey(int timeoutMs) {
    const int key = readEditorKey(timeoutMs);
    if (key < 0) {
        return -1;
    }
    const int plain = key & ~editing::keys::modifiers;
    return plain == editing::keys::enter ? '\n' : plain;
}
