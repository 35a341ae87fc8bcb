// An edited block's rows in the view's styles, with the editor's marks.
#include <algorithm>

#include "playback/view/marked_grid.h"
#include "playback/view/notation.h"
#include "playback/view/view_parts.h"

namespace {

// Both corners belong to the selection; the bounds count for nothing while `selected` is false.
bool inSelection(const GridMarks& marks, unsigned row, unsigned column) {
    return marks.selected && row >= marks.firstRow && row <= marks.lastRow &&
           column >= marks.firstColumn && column <= marks.lastColumn;
}

// The flags lie row after row: with 9 columns, row 2 column 3 is entry 21. A cell past the end of
// the list counts as not faulty, so an empty list marks nothing.
bool faulty(const GridMarks& marks, unsigned row, unsigned column) {
    const size_t at = static_cast<size_t>(row) * marks.columns + column;
    return at < marks.faulty.size() && marks.faulty[at];
}

ViewLine markedRow(const std::vector<GridRow>& rows, const GridMarks& marks, unsigned row,
                   const ViewSettings& settings, const ChannelColumns& columns, size_t width) {
    const bool playing = static_cast<int>(row) == marks.playingRow;
    const bool cursorRow = row == marks.cursorRow;
    const bool beat = !playing && settings.beatRows != 0 && row % settings.beatRows == 0;
    ViewLineBuilder line(width);
    // The cursor's style wins over the playing row's, and that over the beat's.
    line.add(rowText(row), cursorRow ? ViewStyle::Current
                           : playing ? ViewStyle::Playing
                           : beat    ? ViewStyle::Beat
                                     : ViewStyle::Dim);
    // A block may have fewer columns than the screen shows; the loop must not read past its last
    // one.
    const unsigned last = std::min(columns.first + columns.shown, marks.columns);
    for (unsigned c = columns.first; c < last; ++c) {
        line.add("|", playing ? ViewStyle::Playing : ViewStyle::Dim);
        // The first case that holds decides the whole cell. Plain leaves addCell to style the
        // fields by their kind.
        ViewStyle whole = ViewStyle::Plain;
        if (inSelection(marks, row, c)) {
            whole = ViewStyle::Selected;
        } else if (playing) {
            whole = ViewStyle::Playing;
        } else if (faulty(marks, row, c)) {
            whole = ViewStyle::Error;
        } else if (marks.columns == gridChannels && !heard(settings, c)) {
            whole = ViewStyle::Dim;
        }
        std::vector<ViewStyle> marked;
        if (cursorRow && c == marks.cursorColumn && marks.cursorLength > 0) {
            // With cursorAt 4 and cursorLength 2 this makes four Plain entries, which change
            // nothing in addCell, then two Cursor ones, which override even a selected cell's
            // style.
            marked.assign(marks.cursorAt + marks.cursorLength, ViewStyle::Plain);
            std::fill(marked.begin() + static_cast<long>(marks.cursorAt), marked.end(),
                      ViewStyle::Cursor);
        }
        addCell(line, rows[row][c], whole, columns.inner(), marked);
    }
    ViewLine taken = line.take();
    taken.beatRow = beat;
    return taken;
}

}  // namespace

std::vector<ViewLine> markedGridLines(const std::vector<GridRow>& rows, const GridMarks& marks,
                                      const ViewSettings& settings, const ChannelColumns& columns,
                                      int height, size_t width) {
    // The smaller count bounds the row numbers, so markedRow can index `rows` unchecked.
    const int shown = static_cast<int>(std::min<size_t>(marks.rows, rows.size()));
    int top = static_cast<int>(marks.cursorRow) - height / 2;
    // With 64 rows and height 10, a cursor on row 60 gives top 54, so the last row ends the
    // screen. The max comes last because a block shorter than the screen makes shown - height
    // negative; it then starts at row 0 with blank lines below.
    top = std::max(0, std::min(top, shown - height));
    std::vector<ViewLine> lines;
    for (int r = 0; r < height; ++r) {
        const int row = top + r;
        lines.push_back(row < shown ? markedRow(rows, marks, static_cast<unsigned>(row), settings,
                                                columns, width)
                                    : ViewLine());
    }
    return lines;
}
