/*
 * Decodes a pattern's packed line records, once into the text cells of a grid and once into a map
 * of its line jumps. patternGrid and patternJumps walk the same format, so a change to how one
 * steps over an entry's bytes must be made in the other too. Neither is told the block's size:
 * they stop at flag bits alone, which is why the block must be checked first. cellFields cuts a
 * cell at fixed positions and so depends on the spelling patternGrid keeps.
 */
#include "playback/view/pattern_grid.h"

#include <cstdio>

#include "player/tune_image.h"

namespace {

const char* const semitoneNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                       "F#", "G-", "G#", "A-", "A#", "B-"};

std::string hex2(uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
    return text;
}

const std::string& emptyCell() {
    static const std::string text = "... .. ....";
    return text;
}

}  // namespace

// Note numbers 1 to 12 run from C# up to the next C: in block 4, note 1 gives "C#4" and note 12,
// as 12 % 12 = 0, gives "C-5". Every result is three characters wide, which the cell's layout
// relies on.
std::string noteName(uint8_t noteValue) {
    using namespace tune_image;
    noteValue = static_cast<uint8_t>(noteValue & noteValueMask);
    const uint8_t note = noteValue & noteNumberMask;
    const int block = (noteValue >> noteOctaveShift) & noteOctaveMask;
    if (note >= 1 && note <= 12) {
        // Note 12 is the C that ends its block, so it names the next octave.
        const int octave = note == 12 ? block + 1 : block;
        return std::string(semitoneNames[note % 12]) + static_cast<char>('0' + octave);
    }
    if (noteValue == static_cast<uint8_t>(noteKeyOff)) {
        return "===";
    }
    return "%" + hex2(noteValue);
}

std::vector<GridRow> emptyGrid() {
    GridRow blank;
    blank.fill(emptyCell());
    return std::vector<GridRow>(gridLines, blank);
}

std::vector<GridRow> patternGrid(const uint8_t* block) {
    using namespace tune_image;
    std::vector<GridRow> rows = emptyGrid();
    if (block == nullptr) {
        return rows;
    }
    const uint8_t* p = block;
    for (;;) {
        // A record is a line byte followed by entries, the last of them flagged. Each entry's
        // flags say which bytes follow, in the order note, instrument, two command bytes.
        const uint8_t lineByte = *p++;
        const uint8_t line = lineByte & lineNumberMask;
        bool last = false;
        while (!last) {
            const uint8_t channelByte = *p++;
            last = (channelByte & entryLast) != 0;
            std::string cell;
            bool reuse = false;
            if ((channelByte & entryHasNote) != 0) {
                cell = noteName(*p);
                // The reuse bit sits in the note byte, so it is read before p moves on; it shows
                // as "++" when no instrument byte follows.
                reuse = (*p & noteReuseInstrument) != 0;
                ++p;
            } else {
                cell = "...";
            }
            cell += ' ';
            if ((channelByte & entryHasInstrument) != 0) {
                // Source spells this "+HH"; the byte wins over the reuse bit, so the grid keeps
                // its fixed cell width and shows only the instrument that plays.
                cell += hex2(*p);
                ++p;
            } else {
                cell += reuse ? "++" : "..";
            }
            cell += ' ';
            if ((channelByte & entryHasCommand) != 0) {
                cell += hex2(p[0]) + hex2(p[1]);
                p += 2;
            } else {
                cell += "....";
            }
            const uint8_t column = channelByte & entryColumnMask;
            // Lines past the grid cannot be reached by the line counter; they are not shown.
            if (column < gridChannels && line < gridLines) {
                rows[line][column] = cell;
            }
        }
        if ((lineByte & lineLastRecord) != 0) {
            return rows;
        }
    }
}

std::map<uint8_t, uint8_t> patternJumps(const uint8_t* block) {
    using namespace tune_image;
    std::map<uint8_t, uint8_t> jumps;
    const uint8_t* p = block;
    while (p != nullptr) {
        const uint8_t lineByte = *p++;
        bool last = false;
        while (!last) {
            const uint8_t channelByte = *p++;
            last = (channelByte & entryLast) != 0;
            p += (channelByte & entryHasNote) != 0 ? 1 : 0;
            p += (channelByte & entryHasInstrument) != 0 ? 1 : 0;
            if ((channelByte & entryHasCommand) != 0) {
                const uint8_t column = channelByte & entryColumnMask;
                if (p[0] == commandLineJump && p[1] < linesPerBlock && column < gridChannels) {
                    // emplace leaves an existing key alone, so the first jump found on a row is
                    // kept.
                    jumps.emplace(static_cast<uint8_t>(lineByte & lineNumberMask), p[1]);
                }
                p += 2;
            }
        }
        if ((lineByte & lineLastRecord) != 0) {
            p = nullptr;
        }
    }
    return jumps;
}

std::array<CellField, 3> cellFields(const std::string& cell) {
    const auto field = [&cell](CellField::Kind kind, size_t start, size_t length) {
        // Empty means dots throughout, so "===" and "++" count as filled. A cell too short to
        // reach the field's start makes compare throw.
        const bool empty = cell.compare(start, length, std::string(length, '.')) == 0;
        return CellField{kind, start, length, empty};
    };
    return {field(CellField::Note, 0, 3), field(CellField::Instrument, 4, 2),
            field(CellField::Command, 7, 4)};
}
