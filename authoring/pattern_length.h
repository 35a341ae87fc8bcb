// Patterns shorter than 64 rows. The format has no length for a pattern; it has the line jump,
// which ends a pattern after the line that gives it. A short pattern is written as such, built
// with a jump to row 00 on its last row, and that jump is printed back as the length.
#ifndef FMTUNE_AUTHORING_PATTERN_LENGTH_H
#define FMTUNE_AUTHORING_PATTERN_LENGTH_H

#include <cstdint>

#include "authoring/tune_model.h"

namespace authoring {

constexpr uint8_t fullPatternRows = 64;

// Whether a pattern entry holds a jump that ends its pattern: one on a channel, to a row.
bool jumpsOut(const Entry& entry);

// Ends a pattern of `rows` (1..64) rows after its last row, unless that row jumps already; the
// block's rows must all lie before it. `place` is where the length was written. A full pattern
// needs no jump to end, unless it has no row at all: a block is never empty.
void endPatternAfter(Block& block, uint8_t rows, SourcePlace place);

// The rows of a pattern that endPatternAfter ended, or 64; `shown` gets the block without the
// jump it added, so that printing the shown block with that length builds the same bytes (a
// silent full pattern: no rows at all).
uint8_t patternRows(const Block& block, Block& shown);

}  // namespace authoring

#endif
