// A grid as the play view draws it, with an editor's marks on it: the rows of a block held around
// the cursor's row, the cursor's field or digit, a selected block, the row that plays. The cells
// keep the view's styles (fields by kind, beat rows, muted channels dimmed), so that the editor
// shows a pattern as the player's view does.
#ifndef FMTUNE_PLAYBACK_VIEW_MARKED_GRID_H
#define FMTUNE_PLAYBACK_VIEW_MARKED_GRID_H

#include <cstddef>
#include <vector>

#include "playback/view/channel_columns.h"
#include "playback/view/play_view.h"

struct GridMarks {
    unsigned rows = gridLines;        // the block's length; no rows are shown past it
    unsigned columns = gridChannels;  // a pattern's 9, an instrument riff's 5, a channel riff's 1
    unsigned cursorRow = 0;
    unsigned cursorColumn = 0;
    size_t cursorAt = 0;      // the cursor's field or digit within the cell
    size_t cursorLength = 0;  // 0: no cursor shown
    bool selected = false;    // a block of cells is selected:
    unsigned firstRow = 0;
    unsigned lastRow = 0;
    unsigned firstColumn = 0;
    unsigned lastColumn = 0;
    int playingRow = -1;       // the row that plays, when the play is in this block
    std::vector<bool> faulty;  // per row x column: a cell that cannot be read, shown as an error
};

// `height` lines: `rows` (each a row's cells, as a pattern's GridRow) from the row that keeps
// the cursor's row in the middle, until the block's ends come into view.
std::vector<ViewLine> markedGridLines(const std::vector<GridRow>& rows, const GridMarks& marks,
                                      const ViewSettings& settings, const ChannelColumns& columns,
                                      int height, size_t width);

#endif
