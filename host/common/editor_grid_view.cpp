// The block being edited on the play view's grid: its cells read from the text, the editor's
// marks (cursor, selection, the playing row) laid on by playback/view/marked_grid.h.
#include "editing/text/block_cells.h"
#include "host/common/editor_view.h"
#include "playback/view/marked_grid.h"
#include "playback/view/view_line_builder.h"

namespace {

using namespace editing;

// Where the cursor's field or digit stands in a cell's 11 characters.
std::pair<size_t, size_t> cursorSpan(const GridCursor& cursor) {
    // A cell has its note at 0 to 2, its instrument digits from 4 and its command digits from 7,
    // with a gap between fields. The second instrument digit (digit 1) is therefore at 5, and the
    // third command digit at 9. The note is marked whole, the others a digit at a time.
    switch (cursor.field) {
        case editing::CellField::Note:
            return {0, 3};
        case editing::CellField::Instrument:
            return {4u + cursor.digit, 1};
        case editing::CellField::Command:
            break;
    }
    return {7u + cursor.digit, 1};
}

// Gathers all the marks but the faulty cells, which editedRows adds once it has read the text.
GridMarks marksOf(EditSession& session, const EditorSound& sound) {
    const EditKeys& keys = session.keys();
    const GridCursor& cursor = keys.cursor();
    GridMarks marks;
    marks.rows = blockRows(session.document().outline(), cursor.block);
    marks.columns = blockColumns(cursor.block);
    marks.cursorRow = cursor.row;
    marks.cursorColumn = cursor.column;
    // With the focus in the instrument panel or the order list no span is set, though the cursor's
    // row and column still are.
    if (keys.focus() == EditFocus::Grid) {
        std::tie(marks.cursorAt, marks.cursorLength) = cursorSpan(cursor);
    }
    if (const auto area = keys.selection()) {
        marks.selected = true;
        marks.firstRow = area->firstRow;
        marks.lastRow = area->lastRow;
        marks.firstColumn = area->firstColumn;
        marks.lastColumn = area->lastColumn;
    }
    // Compared by pattern number and not by order position, so a pattern that the song plays at
    // several positions shows the playing row at each of them.
    if (sound.playing && cursor.block.kind == authoring::BlockKind::Pattern &&
        sound.play.pattern == cursor.block.number) {
        marks.playingRow = sound.play.line;
    }
    return marks;
}

}  // namespace

// Needs marks.rows and marks.columns set beforehand, and fills marks.faulty as it reads.
std::vector<GridRow> editedRows(EditSession& session, GridMarks& marks) {
    const BlockRef block = session.keys().cursor().block;
    const SourceOutline& outline = session.document().outline();
    std::vector<GridRow> rows(marks.rows);
    // One flag a cell, row after row: with 9 columns, row 2 column 3 is at 2 * 9 + 3 = 21. The
    // index below must use the same order.
    marks.faulty.assign(static_cast<size_t>(marks.rows) * marks.columns, false);
    for (unsigned r = 0; r < marks.rows; ++r) {
        for (unsigned c = 0; c < marks.columns; ++c) {
            const CellRead read = readCell(outline, session.document().text(), block,
                                           static_cast<uint8_t>(r), static_cast<uint8_t>(c));
            if (read.readable) {
                rows[r][c] = shownCell(read.value);
            } else {
                // A cell that does not parse shows its own text, cut to fit the cell, so that the
                // fault can be seen where it stands.
                rows[r][c] = viewText(read.raw, cellWidth - 1);
                marks.faulty[r * marks.columns + c] = true;
            }
        }
    }
    return rows;
}

std::vector<ViewLine> editorGridLines(EditSession& session, const EditorSound& sound,
                                      const ChannelColumns& columns, size_t width, int height) {
    // The marks come first because editedRows takes its size from them, and it must run before the
    // drawing, which needs the faulty flags.
    GridMarks marks = marksOf(session, sound);
    const std::vector<GridRow> rows = editedRows(session, marks);
    return markedGridLines(rows, marks, session.playKeys().settings(), columns, height, width);
}
