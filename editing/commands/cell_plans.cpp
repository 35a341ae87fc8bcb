// The commands that write cells of a block: each reads the cells it changes, works out their new
// values and hands them to a BlockWriter, which plans the text.
#include <algorithm>

#include "authoring/source_syntax.h"
#include "editing/commands/command_plans.h"
#include "editing/text/block_cells.h"

namespace editing {

namespace {

using authoring::syntax::hex2;
using authoring::syntax::hexDigit;

const char hexDigits[] = "0123456789ABCDEF";

// The field's digits as they stand, or zeros when it holds none.
std::string digitsOf(const std::string& field, size_t width) {
    std::string digits = field;
    // A two-digit field may carry a leading '+', which is dropped here: "+0A" gives "0A". Anything
    // else that is not exactly `width` hex digits gives zeros, so callers can index every position
    // below `width`.
    if (width == 2 && digits.size() == 3 && digits[0] == '+') {
        digits = digits.substr(1);
    }
    const bool allHex =
        digits.size() == width &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return hexDigit(c) >= 0; });
    return allHex ? digits : std::string(width, '0');
}

// The area clipped to its block, or false when nothing of it is inside.
bool clip(const PlanContext& context, CellArea& area) {
    const uint8_t rows = blockRows(context.outline, area.block);
    const uint8_t columns = blockColumns(area.block);
    // The corners may come in either order. They are sorted before the clamp, which pulls in only
    // the last row and column.
    if (area.firstRow > area.lastRow) {
        std::swap(area.firstRow, area.lastRow);
    }
    if (area.firstColumn > area.lastColumn) {
        std::swap(area.firstColumn, area.lastColumn);
    }
    // A first row or column beyond the block is left there, so it ends up past the clamped last
    // one and the test below fails. In a block of 64 rows, rows 70..80 become 70..63: nothing
    // inside.
    area.lastRow = std::min<uint8_t>(area.lastRow, static_cast<uint8_t>(rows - 1));
    area.lastColumn = std::min<uint8_t>(area.lastColumn, static_cast<uint8_t>(columns - 1));
    return area.firstRow <= area.lastRow && area.firstColumn <= area.lastColumn;
}

// Moving a cell that cannot be read would lose what it holds; it is fixed first.
Refusal unreadable(const CellPlace& at, const CellRead& read) {
    // Rows are shown in hex from 0 and columns in decimal from 1, so row 16, column 0 reads "row
    // 10, column 1".
    return Refusal::because("the cell at row " + hex2(at.row) + ", column " +
                            std::to_string(at.column + 1) + " of " + blockName(at.block) +
                            " holds '" + read.raw + "', which is not a cell: fix it first");
}

// Overwrites the outcome's refusal with the writer's verdict, so it comes last, after every set.
void finish(const BlockWriter& writer, TextChange& change, EditOutcome& outcome) {
    outcome.refusal = writer.plan(change);
}

// Every cell of an area through `edit`, which changes its value or leaves it.
template <typename Edit>
void editArea(const PlanContext& context, CellArea area, TextChange& change, EditOutcome& outcome,
              Edit edit) {
    if (!clip(context, area)) {
        return;
    }
    BlockWriter writer(context.outline, context.text, area.block);
    for (int r = area.firstRow; r <= area.lastRow; ++r) {
        for (int c = area.firstColumn; c <= area.lastColumn; ++c) {
            const CellRead read = writer.read(static_cast<uint8_t>(r), static_cast<uint8_t>(c));
            // A cell that cannot be read is passed over without a set, and the rest of the area is
            // still edited. shiftRows refuses instead, because it would have to move the cell.
            if (!read.readable) {
                continue;
            }
            CellValue value = read.value;
            if (edit(value)) {
                writer.set(static_cast<uint8_t>(r), static_cast<uint8_t>(c), value);
            }
        }
    }
    finish(writer, change, outcome);
}

// Shifts the cells of the area's columns from its first row on by `by` rows (1 down, -1 up).
void shiftRows(const PlanContext& context, CellArea area, int by, TextChange& change,
               EditOutcome& outcome) {
    if (!clip(context, area)) {
        return;
    }
    const int rows = blockRows(context.outline, area.block);
    BlockWriter writer(context.outline, context.text, area.block);
    for (int c = area.firstColumn; c <= area.lastColumn; ++c) {
        // Runs to the end of the block, not to the area's last row: the area only says where the
        // shift starts and which columns take part.
        for (int r = area.firstRow; r < rows; ++r) {
            // With 64 rows and a first row of 4, by = 1 fills row 5 from row 4 and row 63 from row
            // 62, while row 4 has no source. With by = -1, row 4 takes row 5 and row 63 has no
            // source. A row without one gets a default CellValue. Going down, row 4 is read after
            // it has been set, so this relies on read giving the cell as the text holds it, not
            // the pending value.
            const int from = r - by;
            CellValue value;
            if (from >= area.firstRow && from < rows) {
                const CellRead read =
                    writer.read(static_cast<uint8_t>(from), static_cast<uint8_t>(c));
                if (!read.readable) {
                    // Returns before finish, so nothing is planned even if earlier cells were
                    // already set. The row that the shift pushes out is never read, so an
                    // unreadable cell there does not refuse the command.
                    outcome.refusal = unreadable(
                        {area.block, static_cast<uint8_t>(from), static_cast<uint8_t>(c)}, read);
                    return;
                }
                value = read.value;
            }
            writer.set(static_cast<uint8_t>(r), static_cast<uint8_t>(c), value);
        }
    }
    finish(writer, change, outcome);
}

// Writes all the fields of the cell, so callers start from cellAt and change only the fields they
// mean to.
void writeCell(const PlanContext& context, const CellPlace& at, const CellValue& value,
               TextChange& change, EditOutcome& outcome) {
    BlockWriter writer(context.outline, context.text, at.block);
    writer.set(at.row, at.column, value);
    finish(writer, change, outcome);
}

// Takes the value without looking at `readable`, so entering something in an unreadable cell is
// not refused at this point.
CellValue cellAt(const PlanContext& context, const CellPlace& at) {
    return readCell(context.outline, context.text, at.block, at.row, at.column).value;
}

}  // namespace

void plan(const PlanContext& context, const EnterNote& command, TextChange& change,
          EditOutcome& outcome) {
    CellValue value = cellAt(context, command.at);
    // Only the low seven bits count: 0x85 is entered as note 5.
    value.note = authoring::syntax::noteText(static_cast<uint8_t>(command.note & 0x7F));
    // Without an instrument the field stays as it is, a last-instrument mark with it.
    if (command.instrument != 0) {
        value.instrument = hex2(command.instrument);
    }
    writeCell(context, command.at, value, change, outcome);
}

void plan(const PlanContext& context, const EnterNoteOff& command, TextChange& change,
          EditOutcome& outcome) {
    CellValue value = cellAt(context, command.at);
    value.note = authoring::syntax::keyOffNote;
    value.instrument = authoring::syntax::emptyInstrument;
    writeCell(context, command.at, value, change, outcome);
}

void plan(const PlanContext& context, const EnterDigit& command, TextChange& change,
          EditOutcome& outcome) {
    CellValue value = cellAt(context, command.at);
    const bool instrument = command.field == CellField::Instrument;
    std::string& field = instrument ? value.instrument : value.command;
    const size_t width = instrument ? 2 : 4;
    // Checked before anything is indexed: `digit` has to lie inside the field and `value` inside
    // hexDigits. The Note field has no digits; above it falls through to the command string, and
    // it is turned away here before that string changes.
    if (command.field == CellField::Note || command.digit >= width || command.value > 15) {
        outcome.refusal = Refusal::because("no such digit in that field");
        return;
    }
    // The other digits survive: typing 3 at digit 1 of "+0A" gives "03", and typing 1 at digit 0
    // of a field without digits gives "10".
    field = digitsOf(field, width);
    field[command.digit] = hexDigits[command.value];
    writeCell(context, command.at, value, change, outcome);
}

void plan(const PlanContext& context, const ClearCells& command, TextChange& change,
          EditOutcome& outcome) {
    editArea(context, command.area, change, outcome, [&](CellValue& value) {
        // Replaces the whole value, so it runs before the single fields are cleared and they work
        // on its result.
        if (command.note) {
            value = withoutNote(value);
        }
        if (command.instrument) {
            value.instrument = authoring::syntax::emptyInstrument;
        }
        if (command.command) {
            value.command = authoring::syntax::emptyCommand;
        }
        return true;
    });
}

void plan(const PlanContext& context, const PasteCells& command, TextChange& change,
          EditOutcome& outcome) {
    const CellPlace& at = command.at;
    const int rows = blockRows(context.outline, at.block);
    const int columns = blockColumns(at.block);
    BlockWriter writer(context.outline, context.text, at.block);
    // What reaches past the block's last row or column is cut off, not wrapped: 8 rows pasted at
    // row 60 of 64 write only the first 4.
    for (int r = 0; r < command.clip.rows && at.row + r < rows; ++r) {
        for (int c = 0; c < command.clip.columns && at.column + c < columns; ++c) {
            writer.set(static_cast<uint8_t>(at.row + r), static_cast<uint8_t>(at.column + c),
                       command.clip.at(static_cast<uint8_t>(r), static_cast<uint8_t>(c)));
        }
    }
    finish(writer, change, outcome);
}

void plan(const PlanContext& context, const InsertRows& command, TextChange& change,
          EditOutcome& outcome) {
    shiftRows(context, command.area, 1, change, outcome);
}

void plan(const PlanContext& context, const DeleteRows& command, TextChange& change,
          EditOutcome& outcome) {
    shiftRows(context, command.area, -1, change, outcome);
}

void plan(const PlanContext& context, const Transpose& command, TextChange& change,
          EditOutcome& outcome) {
    int stayed = 0;
    editArea(context, command.area, change, outcome, [&](CellValue& value) {
        // Cells whose note has no pitch are left alone and are not counted as having stayed.
        const auto pitch = pitchOfNote(value.note);
        if (!pitch) {
            return false;
        }
        const int moved = *pitch + command.semitones;
        // Tested per cell, so the notes that fit still move. With +12, a note 5 semitones below
        // highestPitch stays where it is and is counted.
        if (moved < lowestPitch || moved > highestPitch) {
            ++stayed;
            return false;
        }
        value.note = noteOfPitch(moved);
        return true;
    });
    if (stayed > 0) {
        outcome.remark = std::to_string(stayed) + (stayed == 1 ? " note" : " notes") +
                         " would leave C#0..C-8 and stayed where they were";
    }
}

void plan(const PlanContext& context, const SetInstrument& command, TextChange& change,
          EditOutcome& outcome) {
    editArea(context, command.area, change, outcome, [&](CellValue& value) {
        const bool note = value.note != authoring::syntax::emptyNote &&
                          value.note != authoring::syntax::keyOffNote;
        // A cell with neither a playable note nor an instrument is left as it is. A key-off that
        // already names an instrument does get the new one.
        if (!note && value.instrument == authoring::syntax::emptyInstrument) {
            return false;
        }
        value.instrument = hex2(command.instrument);
        return true;
    });
}

}  // namespace editing
