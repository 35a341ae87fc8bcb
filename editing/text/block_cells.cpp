/*
 * Turns cells of a block into edits of the source text and reads them back out of it. Reading goes
 * from the outline's section to its row line and then to the words of a cell, so the outline and
 * the text must belong together. Writing has two stages: set gathers values by row and column, and
 * plan compares them with what is written and puts replacements and insertions into a TextChange.
 * The text itself is not touched here. Rows that exist are edited in place, while missing rows and
 * missing blocks are built as new lines.
 */
#include "editing/text/block_cells.h"

#include <vector>

#include "authoring/source_syntax.h"
#include "editing/text/section_text.h"

namespace editing {

using authoring::BlockKind;
using authoring::TokenKind;
using authoring::syntax::hex2;

namespace {

// Tells whether the fields are exactly three plain words, the one form that can be read as a cell.
// The count is tested first, so no more than those three words are looked at.
bool threeWords(const OutlineLine& line, size_t first, size_t count) {
    if (count != 3) {
        return false;
    }
    for (size_t i = first; i < first + count; ++i) {
        if (line.words[i].kind != TokenKind::Word) {
            return false;
        }
    }
    return true;
}

// Call only after threeWords has said yes for the same place, since the two words after first are
// read unchecked.
CellValue valueOf(const OutlineLine& line, size_t first) {
    CellValue value;
    value.note = line.words[first].text;
    value.instrument = line.words[first + 1].text;
    value.command = line.words[first + 2].text;
    return value;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    // Text of blanks alone must stop here, because substr throws when it starts at npos.
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// A riff always has the full number of rows; a pattern has its section's count, or the full number
// while it is not written.
uint8_t blockRows(const SourceOutline& outline, const BlockRef& block) {
    if (block.kind != BlockKind::Pattern) {
        return fullBlockRows;
    }
    const Section* section = outline.block(block.kind, block.number);
    return section != nullptr ? section->rows : fullBlockRows;
}

uint8_t blockColumns(const BlockRef& block) {
    return static_cast<uint8_t>(authoring::syntax::gridColumns(block.kind));
}

std::string blockName(const BlockRef& block) {
    switch (block.kind) {
        case BlockKind::Pattern:
            return "pattern " + std::to_string(block.number);
        case BlockKind::ChannelRiff:
            // A channel riff's number packs both parts: 0x29 is riff 2 of channel 9.
            return "riff " + std::to_string(block.number >> 4) + " of channel " +
                   std::to_string(block.number & 15);
        case BlockKind::InstrumentRiff:
            break;
    }
    return "the riff of instrument " + hex2(block.number);
}

CellRead readCell(const SourceOutline& outline, const std::string& text, const BlockRef& block,
                  uint8_t row, uint8_t column) {
    CellRead read;
    const Section* section = outline.block(block.kind, block.number);
    const RowLine* rowLine = section != nullptr ? section->rowLine(row) : nullptr;
    // A block or row that is not written reads as an empty, readable cell, the same as a blank
    // one.
    if (rowLine == nullptr) {
        return read;
    }
    const OutlineLine& line = outline.lines()[rowLine->line];
    if (!rowLine->grid) {
        // The player runs a line's entries in order, so the last one of a column is what sounds.
        read.inList = true;
        for (const ListEntry& entry : rowLine->entries) {
            // An entry that is not three words is passed over, so an earlier entry for the column
            // keeps its value.
            if (entry.column == column && threeWords(line, entry.firstField, entry.fieldCount)) {
                read.value = valueOf(line, entry.firstField);
            }
        }
        return read;
    }
    // A row may stop before the block's last column; the cells it lacks read as empty.
    if (column >= rowLine->cells.size() || rowLine->cells[column].fieldCount == 0) {
        return read;
    }
    const CellSpan& cell = rowLine->cells[column];
    if (threeWords(line, cell.firstField, cell.fieldCount)) {
        read.value = valueOf(line, cell.firstField);
    } else {
        // The value stays empty here, so callers must look at readable before they take the cell
        // for a blank one.
        read.readable = false;
        read.raw = trimmed(text.substr(cell.start, cell.end - cell.start));
    }
    return read;
}

// The outline and the text are held by reference and must outlive the writer.
BlockWriter::BlockWriter(const SourceOutline& outline, const std::string& text, BlockRef block)
    : outline_(outline),
      text_(text),
      block_(block),
      section_(outline.block(block.kind, block.number)),
      rows_(blockRows(outline, block)),
      columns_(blockColumns(block)) {
    if (section_ == nullptr) {
        return;
    }
    for (const RowLine& row : section_->rowLines) {
        // One blank cell before a row's last one makes the whole block sparse. The last cell is
        // not counted, so a bar at the end of a line does not decide the style.
        for (size_t c = 0; row.grid && c + 1 < row.cells.size(); ++c) {
            sparse_ = sparse_ || row.cells[c].fieldCount == 0;
        }
    }
}

CellRead BlockWriter::read(uint8_t row, uint8_t column) const {
    return readCell(outline_, text_, block_, row, column);
}

void BlockWriter::set(uint8_t row, uint8_t column, const CellValue& value) {
    // Setting the same cell twice keeps the later value.
    if (row < rows_ && column < columns_) {
        writes_[row][column] = value;
    }
}

// Fills a cell that must be there only to keep later columns in place, in the style the block
// already has.
std::string BlockWriter::filler() const {
    return sparse_ ? std::string() : " " + CellValue().text();
}

// Writes cells up to the last filled one and leaves off the rest. With columns 0 and 2 filled in a
// sparse block, row 0A becomes its number, a bar and the first cell, a bar alone, then a bar and
// the third cell. A row with nothing filled gives an empty string, which callers take as no line
// to write.
std::string BlockWriter::newRowText(uint8_t row, const RowCells& cells) const {
    int last = -1;
    for (const auto& [column, value] : cells) {
        if (!value.empty()) {
            last = column;
        }
    }
    if (last < 0) {
        return std::string();
    }
    std::string text = hex2(row);
    for (int c = 0; c <= last; ++c) {
        const auto found = cells.find(static_cast<uint8_t>(c));
        if (found != cells.end() && !found->second.empty()) {
            text += " | " + found->second.text();
        } else {
            text += " |" + filler();
        }
    }
    return text;
}

Refusal BlockWriter::planRow(const RowLine& row, const RowCells& cells, TextChange& change) const {
    const OutlineLine& line = outline_.lines()[row.line];
    RowCells appended;
    for (const auto& [column, value] : cells) {
        const CellRead now = read(row.row, column);
        // A cell that already says the value is left alone, even on a list row, so only a real
        // change there is refused. An unreadable cell is always rewritten.
        if (now.readable && now.value == value) {
            continue;
        }
        if (!row.grid) {
            return Refusal::atPlace(
                static_cast<int>(row.line) + 1, 1,
                "row " + hex2(row.row) + " of " + blockName(block_) +
                    " is written as a list of entries, which the grid does not rewrite: edit "
                    "line " +
                    std::to_string(row.line + 1) + " as text");
        }
        // The row has no span to replace for this column, so the value waits to be added at the
        // end of the line.
        if (column >= row.cells.size()) {
            appended[column] = value;
            continue;
        }
        const CellSpan& cell = row.cells[column];
        // Replacing word by word keeps the spacing between the fields and around the bars as it
        // was written.
        if (threeWords(line, cell.firstField, cell.fieldCount)) {
            const std::string fields[3] = {value.note, value.instrument, value.command};
            for (size_t f = 0; f < 3; ++f) {
                const Word& word = line.words[cell.firstField + f];
                change.replace(word.at, word.end - word.at, fields[f]);
            }
        } else {
            // A blank or unreadable cell has its whole span replaced, blanks included, so they are
            // written anew; the row's last cell gets none after it.
            const bool last = column + 1u == row.cells.size();
            change.replace(cell.start, cell.end - cell.start,
                           " " + value.text() + (last ? "" : " "));
        }
    }
    // Cells past the row's last one go after it, up to the last that holds something.
    int last = -1;
    for (const auto& [column, value] : appended) {
        if (!value.empty()) {
            last = column;
        }
    }
    std::string rest;
    // With two cells in the row and a value for column 4, columns 2 and 3 get filler so that the
    // value lands in its column. Cleared cells past the end add nothing.
    for (int c = static_cast<int>(row.cells.size()); c <= last; ++c) {
        const auto found = appended.find(static_cast<uint8_t>(c));
        const bool filled = found != appended.end() && !found->second.empty();
        rest += filled ? " | " + found->second.text() : " |" + filler();
    }
    if (!rest.empty()) {
        change.insert(line.contentEnd, rest);
    }
    return Refusal();
}

// Needs a written section. Each new row is placed by the rows already in the text, not by other
// new ones: with 04 and 08 written, new rows 05 and 06 both go after 04, handed over in rising
// order.
Refusal BlockWriter::planNewRows(const std::map<uint8_t, RowCells>& rows,
                                 TextChange& change) const {
    for (const auto& [row, cells] : rows) {
        const std::string text = newRowText(row, cells);
        if (text.empty()) {
            continue;
        }
        const RowLine* before = nullptr;
        const RowLine* after = nullptr;
        for (const RowLine& line : section_->rowLines) {
            // The rows need not be in order in the text, so all are searched for the nearest lower
            // and nearest higher number. Of equal lower rows the last written one is taken.
            if (line.row < row && (before == nullptr || line.row >= before->row)) {
                before = &line;
            }
            if (line.row > row && (after == nullptr || line.row < after->row)) {
                after = &line;
            }
        }
        if (before != nullptr) {
            insertLinesAfter(outline_, before->line, {text}, change);
        } else if (after != nullptr) {
            insertLinesBefore(outline_, after->line, {text}, change);
        } else {
            // A section without row lines gets its first row after its last line of content.
            insertLinesAfter(outline_, lastContentLine(outline_, *section_), {text}, change);
        }
    }
    return Refusal();
}

// Rows are planned in rising order and the first refusal ends the work. The change may then
// already hold edits of earlier rows, so it is to be used only when nothing was refused.
Refusal BlockWriter::plan(TextChange& change) const {
    if (section_ != nullptr) {
        std::map<uint8_t, RowCells> missing;
        for (const auto& [row, cells] : writes_) {
            const RowLine* line = section_->rowLine(row);
            if (line == nullptr) {
                missing[row] = cells;
            } else if (Refusal refused = planRow(*line, cells, change)) {
                return refused;
            }
        }
        return planNewRows(missing, change);
    }
    std::vector<std::string> lines;
    for (const auto& [row, cells] : writes_) {
        std::string text = newRowText(row, cells);
        if (!text.empty()) {
            lines.push_back(std::move(text));
        }
    }
    // Clearing cells of a block that is not written must not create an empty section.
    if (lines.empty()) {
        return Refusal();
    }
    // An instrument's riff is written inside the instrument's own section, so that section must
    // exist; the riff goes after its last line of content.
    if (block_.kind == BlockKind::InstrumentRiff) {
        const Section* instrument = outline_.instrument(block_.number);
        if (instrument == nullptr) {
            return Refusal::because("instrument " + hex2(block_.number) + " is not written");
        }
        lines.insert(lines.begin(), "    riff");
        insertLinesAfter(outline_, lastContentLine(outline_, *instrument), lines, change);
        return Refusal();
    }
    const bool pattern = block_.kind == BlockKind::Pattern;
    // The heading goes in front of the rows; channel riff 0x29 gives "riff 2 channel 9".
    lines.insert(lines.begin(), pattern ? "pattern " + std::to_string(block_.number)
                                        : "riff " + std::to_string(block_.number >> 4) +
                                              " channel " + std::to_string(block_.number & 15));
    insertSection(outline_, pattern ? SectionKind::Pattern : SectionKind::ChannelRiff,
                  block_.number, lines, change);
    return Refusal();
}

}  // namespace editing
