// The block being edited as the editor shows it: rows around the cursor, the cell under the
// cursor with its field (or digit) marked, the selection, and the line that plays now when the
// play is in this pattern.
#include <algorithm>

#include "authoring/source_syntax.h"
#include "editing/text/block_cells.h"
#include "host/common/editor_view.h"
#include "outcome/shown_text.h"
#include "playback/view/view_line_builder.h"

namespace {

using namespace editing;

// Where the cursor's field or digit stands in a cell's 11 characters.
std::pair<size_t, size_t> cursorSpan(const GridCursor& cursor) {
    switch (cursor.field) {
        case CellField::Note:
            return {0, 3};
        case CellField::Instrument:
            return {4u + cursor.digit, 1};
        case CellField::Command:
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
    look.style = read.inList || read.value.empty() ? ViewStyle::Dim : ViewStyle::Plain;
    return look;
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
    ViewLineBuilder line(width);
    line.add(authoring::syntax::hex2(static_cast<uint8_t>(row)), cursorRow    ? ViewStyle::Current
                                                                 : playingRow ? ViewStyle::Playing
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
        if (!cursorRow || c != cursor.column || keys.focus() != EditFocus::Grid) {
            line.add(look.text, look.style);
            continue;
        }
        const auto [at, length] = cursorSpan(cursor);
        line.add(look.text.substr(0, at), look.style);
        line.add(look.text.substr(at, length), ViewStyle::Cursor);
        line.add(look.text.substr(at + length), look.style);
    }
    return line.take();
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
