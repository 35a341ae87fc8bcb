// Which block of a tune an edit is about, and where in it.
#ifndef FMTUNE_EDITING_TEXT_BLOCK_REF_H
#define FMTUNE_EDITING_TEXT_BLOCK_REF_H

#include <cstdint>

#include "authoring/tune_model.h"

namespace editing {

// A pattern by its number, a channel riff by its identity (riff number << 4 | channel), an
// instrument riff by its instrument's number.
struct BlockRef {
    authoring::BlockKind kind = authoring::BlockKind::Pattern;
    uint8_t number = 0;

    bool operator==(const BlockRef& other) const {
        return kind == other.kind && number == other.number;
    }
    bool operator!=(const BlockRef& other) const { return !(*this == other); }
};

// A cell of a block.
struct CellPlace {
    BlockRef block;
    uint8_t row = 0;
    uint8_t column = 0;  // a pattern's channel minus one, an instrument riff's cell
};

// The cells of rows firstRow..lastRow and columns firstColumn..lastColumn of a block.
struct CellArea {
    BlockRef block;
    uint8_t firstRow = 0;
    uint8_t lastRow = 0;
    uint8_t firstColumn = 0;
    uint8_t lastColumn = 0;
};

}  // namespace editing

#endif
