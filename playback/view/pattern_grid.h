// A pattern's 64 lines as a tracker shows them: per channel one cell in the spelling of tune
// source, "C-4 01 0C30", "=== .. ....", "... .. ....".
#ifndef FMTUNE_PLAYBACK_VIEW_PATTERN_GRID_H
#define FMTUNE_PLAYBACK_VIEW_PATTERN_GRID_H

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "voice/opl3_layout.h"

constexpr unsigned gridChannels = playerChannelCount;  // a column each
constexpr unsigned gridLines = 64;
constexpr size_t cellWidth = 11;  // "C-4 01 0C30"

using GridRow = std::array<std::string, gridChannels>;

// "C-4", "C#4" ... "C-8", "===" for key off, "%HH" for any other note byte (7 bits).
std::string noteName(uint8_t noteValue);

// The cells of every line of a checked pattern block (the player's line record format). A line
// with several entries for one channel shows the last of them, which is the one that wins; entries
// for columns past the ninth play nothing and are not shown.
std::vector<GridRow> patternGrid(const uint8_t* block);

// The grid of a pattern with no line records.
std::vector<GridRow> emptyGrid();

// The rows of a checked pattern block that end it with a line jump (0D with a row 00..3F, in any
// of the channels' entries), each with the row the next order position starts at.
std::map<uint8_t, uint8_t> patternJumps(const uint8_t* block);

// The three fields of a grid cell, "C-4", "01", "0C30": where each starts and how long it is.
struct CellField {
    enum Kind : uint8_t { Note, Instrument, Command } kind;
    size_t start;
    size_t length;
    bool empty;  // "...", "..", "....": the field says nothing
};
std::array<CellField, 3> cellFields(const std::string& cell);

#endif
