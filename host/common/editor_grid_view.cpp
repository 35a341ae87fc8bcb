// The block being edited as the editor shows it: rows around the cursor, the cell under the
// cursor with its field (or digit) marked, the selection, and the line that plays now when the
// play is in this pattern.
#include <algorithm>

#include "authoring/source_syntax.h"
#include "editing/text/block_cells.h"
#include "host/common/editor_view.h"
#include "outcome/shown_text.h"
#include "playback/view/notation.h"
#include "playback/view/pattern_grid.h"
#include "playback/view/view_line_builder.h"

namespace {

using namespace editing;

// Where the cursor's field or digit stands in a cell's 11 characters.
std::pair<size_t, size_t> cursorSpan(const GridCursor& cursor) {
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

struct CellLook {
    std::string text;  // cellWidth characters
    ViewStyle style = ViewStyle::Plain;
};

CellLook lookOf(EditSession& session, const BlockRef& block, uint8_t row, uint8_t column) {
    const CellRead read =
        readCell(session.document().outline(), session.document().text(), block, row, column);
    CellLook look;
    if (!read.readable) {
        look.text = shownText(read.raw, cellWidth - 1);
        look.text.resize(cellWidth, ' ');
        look.style = ViewStyle::Error;
        return look;
    }
    look.text = shownCell(read.value);
    look.style = read.inList ? ViewStyle::Dim : ViewStyle::Plain;
    return look;
}

ViewStyle fieldStyle(const ::CellField& field) {
    if (field.empty) {
        return ViewStyle::Dim;
    }
    switch (field.kind) {
        case ::CellField::Note:
            return ViewStyle::Note;
        case ::CellField::Instrument:
            return ViewStyle::Instrument;
        case ::CellField::Command:
            return ViewStyle::Command;
    }
    return ViewStyle::Plain;
}

// A cell in one style, or, written as a cell should be, each field in the play view's style for
// its kind; `cursorAt` and `cursorLength` mark the cursor's field or digit within it.
void addCell(ViewLineBuilder& line, const CellLook& look, size_t cursorAt, size_t cursorLength) {
    std::vector<ViewStyle> styles(cellWidth, look.style);
    if (look.style == ViewStyle::Plain) {
        for (const ::CellField& field : cellFields(look.text)) {
            for (size_t i = field.start; i < field.start + field.length && i < cellWidth; ++i) {
                styles[i] = fieldStyle(field);
            }
        }
    }
    for (size_t i = cursorAt; i < cursorAt + cursorLength && i < cellWidth; ++i) {
        styles[i] = ViewStyle::Cursor;
    }
    for (size_t i = 0; i < cellWidth;) {
        size_t end = i + 1;
        while (end < cellWidth && styles[end] == styles[i]) {
            ++end;
        }
        line.add(look.text.substr(i, end - i), styles[i]);
        i = end;
    }
}

bool inArea(const std::optional<CellArea>& area, int row, unsigned column) {
    return area && row >= area->firstRow && row <= area->lastRow && column >= area->firstColumn &&
           column <= area->lastColumn;
}

ViewLine rowLine(EditSession& session, int row, bool playingRow, unsigned first, unsigned shown,
                 size_t width) {
    const EditKeys& keys = session.keys();
    const GridCursor& cursor = keys.cursor();
    const std::optional<CellArea> selected = keys.selection();
    const unsigned columns = blockColumns(cursor.block);
    const bool cursorRow = row == cursor.row;
    const unsigned beatRows = session.playKeys().settings().beatRows;
    const bool beat = !playingRow && beatRows != 0 && row % static_cast<int>(beatRows) == 0;
    ViewLineBuilder line(width);
    line.add(rowText(static_cast<unsigned>(row)), cursorRow    ? ViewStyle::Current
                                                  : playingRow ? ViewStyle::Playing
                                                  : beat       ? ViewStyle::Beat
                                                               : ViewStyle::Dim);
    for (unsigned c = first; c < first + shown && c < columns; ++c) {
        CellLook look =
            lookOf(session, cursor.block, static_cast<uint8_t>(row), static_cast<uint8_t>(c));
        if (inArea(selected, row, c)) {
            look.style = ViewStyle::Selected;
        } else if (playingRow) {
            look.style = ViewStyle::Playing;
        }
        line.add("|", playingRow ? ViewStyle::Playing : ViewStyle::Dim);
        const bool here = cursorRow && c == cursor.column && keys.focus() == EditFocus::Grid;
        const auto [at, length] = cursorSpan(cursor);
        addCell(line, look, here ? at : 0, here ? length : 0);
    }
    ViewLine taken = line.take();
    taken.beatRow = beat;
    return taken;
}

}  // namespace

std::vector<ViewLine> editorGridLines(EditSession& session, const EditorSound& sound,
                                      unsigned first, unsigned shown, size_t width, int height) {
    const GridCursor& cursor = session.keys().cursor();
    const int rows = blockRows(session.document().outline(), cursor.block);
    const bool playingHere = sound.playing && cursor.block.kind == authoring::BlockKind::Pattern &&
                             sound.play.pattern == cursor.block.number;
    // The cursor's row is held in the middle, as the play view holds the playing line, until the
    // block's ends come into view.
    int top = cursor.row - height / 2;
    top = std::max(0, std::min(top, rows - height));
    std::vector<ViewLine> lines;
    for (int r = 0; r < height; ++r) {
        const int row = top + r;
        if (row >= rows) {
            lines.push_back(ViewLine());
            continue;
        }
        lines.push_back(
            rowLine(session, row, playingHere && row == sound.play.line, first, shown, width));
    }
    return lines;
}
