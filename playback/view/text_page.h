// A list shown in the grid's place: the keys, the effect reference, a build's messages. Laid out
// for the screen it is on (a table's key column as wide as its widest keys, descriptions wrapped
// under themselves), and scrolled when it is longer than its room, its last line saying where it
// stands and which keys move it.
#ifndef FMTUNE_PLAYBACK_VIEW_TEXT_PAGE_H
#define FMTUNE_PLAYBACK_VIEW_TEXT_PAGE_H

#include <cstddef>
#include <string>
#include <vector>

#include "playback/view/play_view.h"

// One row of a key or reference table; an empty `does` makes `keys` a heading.
struct KeyHelp {
    const char* keys;
    const char* does;
};

struct PageLine {
    std::string text;
    bool heading = false;
};

// `text` in lines of at most `width` columns, broken between words where it can be, every line
// after the first indented by `indent`.
std::vector<std::string> wrappedText(const std::string& text, size_t width, size_t indent = 0);

// The table in `width` columns: the keys in a column as wide as the widest of them plus two
// spaces (at most a third of the width; keys wider than that stand on a line of their own), the
// descriptions wrapped within the rest.
std::vector<PageLine> tableLines(const std::vector<KeyHelp>& rows, size_t width);

// Key hints ("? keys", "q end") two spaces apart, as many as fit in `width`, in their order: the
// first ones are those a newcomer looks for.
std::string hintsThatFit(const std::vector<std::string>& hints, size_t width);

// What a page needs from the keys that scroll it: the most its first line can be, and how many
// lines one screen of it shows.
struct PageFit {
    size_t maxFirst = 0;
    size_t rows = 1;
};

// Exactly `height` lines: `title`, then `lines` from `first` (held within what fits); when not
// all fit, the last line says which are shown and how to move. `fit`, when given, gets what the
// scroll keys need.
std::vector<ViewLine> pageLines(const std::string& title, const std::vector<PageLine>& lines,
                                size_t first, int height, size_t width, PageFit* fit = nullptr);

#endif
