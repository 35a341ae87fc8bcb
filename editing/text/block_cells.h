// Reading and writing the cells of one block of source text. A write plans the least text that
// says it: the fields that change in a cell that is written, the cells a row lacks appended to
// it, a row line for a row that has none, and a section for a block that is not written yet.
// Row lines are never removed: a row whose cells are all cleared stays as a row of empty cells.
#ifndef FMTUNE_EDITING_TEXT_BLOCK_CELLS_H
#define FMTUNE_EDITING_TEXT_BLOCK_CELLS_H

#include <cstdint>
#include <map>
#include <string>

#include "editing/text/block_ref.h"
#include "editing/text/cell_value.h"
#include "editing/text/source_outline.h"
#include "editing/text/text_change.h"
#include "outcome/refusal.h"

namespace editing {

struct CellRead {
    CellValue value;
    bool readable = true;  // written as three fields, or empty
    bool inList = false;   // on a row written as a list of entries, which the grid does not write
    std::string raw;       // what is written there when it cannot be read
};

// How many rows and columns a block has: a pattern its length (64 when not written), riffs 64;
// nine channels, five cells of an instrument riff, one of a channel riff.
uint8_t blockRows(const SourceOutline& outline, const BlockRef& block);
uint8_t blockColumns(const BlockRef& block);

// What the block holds at a cell, as its text says.
CellRead readCell(const SourceOutline& outline, const std::string& text, const BlockRef& block,
                  uint8_t row, uint8_t column);

// How a block's name reads in messages: "pattern 3", "riff 2 of channel 9", "the riff of
// instrument 0A".
std::string blockName(const BlockRef& block);

class BlockWriter {
  public:
    BlockWriter(const SourceOutline& outline, const std::string& text, BlockRef block);

    CellRead read(uint8_t row, uint8_t column) const;
    // Cells outside the block are left out.
    void set(uint8_t row, uint8_t column, const CellValue& value);
    // The change that writes every cell set; a refusal when a cell that changes lies on a row
    // written as a list, or the block has nowhere to go.
    Refusal plan(TextChange& change) const;

  private:
    using RowCells = std::map<uint8_t, CellValue>;
    Refusal planRow(const RowLine& row, const RowCells& cells, TextChange& change) const;
    std::string newRowText(uint8_t row, const RowCells& cells) const;
    std::string filler() const;
    Refusal planNewRows(const std::map<uint8_t, RowCells>& rows, TextChange& change) const;

    const SourceOutline& outline_;
    const std::string& text_;
    BlockRef block_;
    const Section* section_;
    uint8_t rows_;
    uint8_t columns_;
    bool sparse_ = false;  // the block writes empty cells as blanks between bars
    std::map<uint8_t, RowCells> writes_;
};

}  // namespace editing

#endif
