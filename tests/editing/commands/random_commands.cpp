/*
 * Draws one random edit command that fits a given source outline. The entry point at the end picks
 * between cell edits and changes to the structure, and each of those picks a command and fills it
 * through small helpers that choose blocks, places, areas and numbers from what the outline lists.
 * Most draws hit something that exists, while a fixed share deliberately ignores the outline. The
 * generator passed in is the only state, so the same seed and the same outlines give the same
 * commands with a given standard library.
 */
#include "tests/editing/commands/random_commands.h"

#include <vector>

#include "editing/text/block_cells.h"

namespace {

using authoring::BlockKind;
using namespace editing;

// Gives 0 to limit - 1. The limit must be at least 1, since the distribution needs its upper bound
// to be no less than its lower one; callers check for empty lists first or add to the count.
int below(std::mt19937& random, int limit) {
    return std::uniform_int_distribution<int>(0, limit - 1)(random);
}

// The limit may be at most 256, or the cast would wrap the drawn value.
uint8_t byteBelow(std::mt19937& random, int limit) {
    return static_cast<uint8_t>(below(random, limit));
}

// Collects the blocks that have cells: patterns, channel riffs, and those instruments whose
// section has a riff line.
BlockRef randomBlock(const SourceOutline& outline, std::mt19937& random) {
    std::vector<BlockRef> blocks;
    for (const Section& section : outline.sections()) {
        if (section.kind == SectionKind::Pattern) {
            blocks.push_back({BlockKind::Pattern, section.number});
        } else if (section.kind == SectionKind::ChannelRiff) {
            blocks.push_back({BlockKind::ChannelRiff, section.number});
        } else if (section.kind == SectionKind::Instrument && section.riffLine != noLine) {
            blocks.push_back({BlockKind::InstrumentRiff, section.number});
        }
    }
    // The empty test comes first, so nothing is drawn from an empty list. Otherwise one draw in
    // eight takes a pattern from 0 to 3 whether or not it is written, which reaches the commands
    // that must create a pattern.
    if (blocks.empty() || below(random, 8) == 0) {
        return {BlockKind::Pattern, byteBelow(random, 4)};
    }
    return blocks[static_cast<size_t>(below(random, static_cast<int>(blocks.size())))];
}

// The block is drawn first because its kind and length set the ranges of column and row. The row
// draw needs blockRows to give at least 1, for an unwritten pattern too.
CellPlace randomPlace(const SourceOutline& outline, std::mt19937& random) {
    CellPlace place;
    place.block = randomBlock(outline, random);
    place.row = byteBelow(random, blockRows(outline, place.block));
    place.column = byteBelow(random, blockColumns(place.block));
    return place;
}

// Grows an area down and to the right from a random corner, by up to 7 rows and 2 columns, and
// cuts it at the block's edge: from row 62 of a 64-row block, a draw of 5 gives 67 and is held to
// 63.
CellArea randomArea(const SourceOutline& outline, std::mt19937& random) {
    const CellPlace corner = randomPlace(outline, random);
    CellArea area{corner.block, corner.row, corner.row, corner.column, corner.column};
    area.lastRow = static_cast<uint8_t>(
        std::min(blockRows(outline, corner.block) - 1, corner.row + below(random, 8)));
    area.lastColumn = static_cast<uint8_t>(
        std::min(blockColumns(corner.block) - 1, corner.column + below(random, 3)));
    return area;
}

// One cell in three stays as a new CellValue is. The others get a note and, half the time, an
// instrument from 01 to 04, where the fixed "0" works because the number has a single digit.
CellValue randomCell(std::mt19937& random) {
    CellValue cell;
    if (below(random, 3) != 0) {
        cell.note = noteOfPitch(1 + below(random, 96));
        cell.instrument = below(random, 2) == 0 ? ".." : "0" + std::to_string(1 + below(random, 4));
    }
    return cell;
}

// Picks a number that a section of this kind has. With none, or one time in ten, it takes any
// number below 20, or 1 to 20 for instruments, so that missing targets come up as well.
uint8_t randomNumber(const SourceOutline& outline, SectionKind kind, std::mt19937& random) {
    std::vector<uint8_t> numbers;
    for (const Section& section : outline.sections()) {
        if (section.kind == kind) {
            numbers.push_back(section.number);
        }
    }
    if (numbers.empty() || below(random, 10) == 0) {
        return kind == SectionKind::Instrument ? static_cast<uint8_t>(1 + below(random, 20))
                                               : byteBelow(random, 20);
    }
    return numbers[static_cast<size_t>(below(random, static_cast<int>(numbers.size())))];
}

EditCommand cellCommand(const SourceOutline& outline, std::mt19937& random) {
    // Nine equally likely draws, with 8 falling to the default. The arguments stand in braces,
    // which C++ evaluates from left to right, so the order of the draws is fixed; parentheses
    // would leave it to the compiler.
    switch (below(random, 9)) {
        case 0:
            return EnterNote{randomPlace(outline, random), noteByteOfPitch(1 + below(random, 96)),
                             byteBelow(random, 6)};
        case 1:
            return EnterNoteOff{randomPlace(outline, random)};
        case 2: {
            // The field sets the range of the digit's place: two digits for an instrument, four
            // for a command.
            const bool instrument = below(random, 2) == 0;
            return EnterDigit{randomPlace(outline, random),
                              instrument ? CellField::Instrument : CellField::Command,
                              byteBelow(random, instrument ? 2 : 4), byteBelow(random, 16)};
        }
        case 3:
            return ClearCells{randomArea(outline, random), below(random, 2) == 0,
                              below(random, 2) == 0, below(random, 2) == 0};
        case 4: {
            CellClip clip;
            clip.rows = static_cast<uint8_t>(1 + below(random, 4));
            clip.columns = static_cast<uint8_t>(1 + below(random, 3));
            // A clip needs exactly rows times columns cells. It may reach past the block's edge,
            // as the place to paste is drawn without regard to its size.
            for (int i = 0; i < clip.rows * clip.columns; ++i) {
                clip.cells.push_back(randomCell(random));
            }
            return PasteCells{randomPlace(outline, random), clip};
        }
        case 5:
            return InsertRows{randomArea(outline, random)};
        case 6:
            return DeleteRows{randomArea(outline, random)};
        case 7:
            // Draws -24 to 24, two octaves either way, zero included.
            return Transpose{randomArea(outline, random), below(random, 49) - 24};
        default:
            return SetInstrument{randomArea(outline, random),
                                 static_cast<uint8_t>(1 + below(random, 8))};
    }
}

EditCommand structureCommand(const SourceOutline& outline, std::mt19937& random) {
    const size_t orders = outline.orderEntries().size();
    // Two more than the entries there are: with one entry, 0 is that entry, 1 is the place just
    // after it and 2 lies beyond. It also keeps the limit above zero for an empty order list.
    const auto position = [&] {
        return static_cast<size_t>(below(random, static_cast<int>(orders) + 2));
    };
    // One entry in six is a jump to position 0 to 3, marked by 0x80; the others name patterns 0 to
    // 5.
    const auto entry = [&] {
        return below(random, 6) == 0 ? static_cast<uint8_t>(0x80 | below(random, 4))
                                     : byteBelow(random, 6);
    };
    // Riff 0 to 9 in the high four bits, channel 1 to 9 in the low four.
    const uint8_t riff = static_cast<uint8_t>(below(random, 10) << 4 | (1 + below(random, 9)));
    switch (below(random, 17)) {
        case 0:
            return SetOrderEntry{position(), entry()};
        case 1:
            return InsertOrderEntry{position(), entry()};
        case 2:
            return DeleteOrderEntry{position()};
        case 3:
            return AddPattern{static_cast<uint8_t>(1 + below(random, 64))};
        case 4:
            return ClonePattern{randomNumber(outline, SectionKind::Pattern, random)};
        case 5:
            return DeletePattern{randomNumber(outline, SectionKind::Pattern, random)};
        case 6:
            return SetPatternRows{randomNumber(outline, SectionKind::Pattern, random),
                                  static_cast<uint8_t>(1 + below(random, 64))};
        case 7:
            return AddRiff{riff};
        case 8:
            return CloneRiff{randomNumber(outline, SectionKind::ChannelRiff, random), riff};
        case 9:
            return DeleteRiff{randomNumber(outline, SectionKind::ChannelRiff, random)};
        case 10:
            return AddInstrument{};
        case 11:
            return CloneInstrument{randomNumber(outline, SectionKind::Instrument, random)};
        case 12:
            return DeleteInstrument{randomNumber(outline, SectionKind::Instrument, random)};
        case 13:
            return RenameInstrument{randomNumber(outline, SectionKind::Instrument, random),
                                    std::string(static_cast<size_t>(below(random, 12)), 'n')};
        case 14: {
            // Values run to 299, more than a byte holds, so that out-of-range settings are tried
            // too.
            const auto field = static_cast<InstrumentField>(below(random, 20));
            return SetInstrumentField{randomNumber(outline, SectionKind::Instrument, random), field,
                                      static_cast<uint8_t>(1 + below(random, 4)),
                                      static_cast<unsigned>(below(random, 300))};
        }
        // Draws 15 and 16 both come here, which makes a line replacement twice as likely as any
        // other structure command. Lines count from 1.
        default: {
            // A line of the text as it is, or a line with a fault.
            const size_t line =
                1 + static_cast<size_t>(below(random, static_cast<int>(outline.lines().size())));
            return ReplaceLine{line, below(random, 4) == 0 ? "oops 1" : "; replaced"};
        }
    }
}

}  // namespace

// One command in three changes the structure; the rest edit cells.
EditCommand randomCommand(const SourceOutline& outline, std::mt19937& random) {
    return below(random, 3) == 0 ? structureCommand(outline, random) : cellCommand(outline, random);
}
