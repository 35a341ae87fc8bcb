#include "authoring/pattern_length.h"

#include "player/tune_image.h"
#include "voice/opl3_layout.h"

namespace authoring {

namespace {

using tune_image::commandLineJump;
using tune_image::linesPerBlock;

// The ending jump is an entry of its own, after the row's cells, on channel 1 (column 0): the
// player runs a line's entries in their order, and an entry with nothing but a jump changes
// nothing on its channel. Being last, it is the jump that counts, so no cell's command is lost.
Entry endingJump(SourcePlace place) {
    Entry jump;
    jump.column = 0;
    jump.hasCommand = true;
    jump.command = commandLineJump;
    jump.parameter = 0;
    jump.place = place;
    jump.commandPlace = place;
    return jump;
}

bool isEndingJump(const Entry& entry) {
    return entry.column == 0 && !entry.hasNote && !entry.hasInstrument && entry.hasCommand &&
           entry.command == commandLineJump && entry.parameter == 0;
}

bool anyJumpsOut(const LineRecord& record) {
    for (const Entry& entry : record.entries) {
        if (jumpsOut(entry))
            return true;
    }
    return false;
}

}  // namespace

// Columns past the player's channels are read and dropped, and their jumps with them.
bool jumpsOut(const Entry& entry) {
    return entry.column < playerChannelCount && entry.hasCommand &&
           entry.command == commandLineJump && entry.parameter < linesPerBlock;
}

void endPatternAfter(Block& block, uint8_t rows, SourcePlace place) {
    const uint8_t last = static_cast<uint8_t>(rows - 1);
    if (block.empty() || block.back().line != last) {
        LineRecord record;
        record.line = last;
        record.place = place;
        block.push_back(record);
    } else if (anyJumpsOut(block.back())) {
        return;  // the writer's own jump ends the pattern, to the row it names
    }
    block.back().entries.push_back(endingJump(place));
}

uint8_t patternRows(const Block& block, Block& shown) {
    shown = block;
    if (block.size() == 1 && block.back().line == linesPerBlock - 1 &&
        block.back().entries.size() == 1 && isEndingJump(block.back().entries.back())) {
        shown.clear();  // 64 rows of silence
        return fullPatternRows;
    }
    if (block.empty() || block.back().line >= linesPerBlock - 1)
        return fullPatternRows;
    const LineRecord& last = block.back();
    const uint8_t rows = static_cast<uint8_t>(last.line + 1);
    if (!last.entries.empty() && isEndingJump(last.entries.back())) {
        LineRecord rest = last;
        rest.entries.pop_back();
        if (!anyJumpsOut(rest)) {
            shown.pop_back();
            if (!rest.entries.empty())
                shown.push_back(rest);
            return rows;
        }
    }
    // A last row with a jump of its own, kept as it is, builds back from the length unchanged.
    return anyJumpsOut(last) ? rows : fullPatternRows;
}

}  // namespace authoring
