// A cell of a block as the editor reads and writes it: its three fields as source spells them
// (note "C-4", instrument "01", command "0C30", or the dots of an empty field). Fields are kept
// as text, so that a cell the compiler would refuse can be shown as written and typed over.
#ifndef FMTUNE_EDITING_TEXT_CELL_VALUE_H
#define FMTUNE_EDITING_TEXT_CELL_VALUE_H

#include <cstdint>
#include <optional>
#include <string>

namespace editing {

enum class CellField : uint8_t { Note, Instrument, Command };

struct CellValue {
    std::string note = "...";
    std::string instrument = "..";
    std::string command = "....";

    bool empty() const { return note == "..." && instrument == ".." && command == "...."; }
    std::string text() const { return note + ' ' + instrument + ' ' + command; }
    bool operator==(const CellValue& other) const {
        return note == other.note && instrument == other.instrument && command == other.command;
    }
    bool operator!=(const CellValue& other) const { return !(*this == other); }
};

// What a cell holds as a tracker shows it, 11 characters: an instrument written "+HH" shows the
// number, which wins over the mark, as the play view shows the image.
std::string shownCell(const CellValue& cell);

// Notes counted in semitones from C-0: C#0 is 1, C-8 is 96, the notes a note byte names with
// notes 1..12 of octave blocks 0..7. Key off and other note bytes have no pitch.
constexpr int lowestPitch = 1;
constexpr int highestPitch = 96;
std::optional<int> pitchOfNote(const std::string& note);
// The note field for a pitch 1..96.
std::string noteOfPitch(int pitch);
// The note byte (without the last-instrument mark) for a pitch 1..96.
uint8_t noteByteOfPitch(int pitch);

// The cell with its note cleared: a last-instrument mark, which lives in the note byte, goes
// with it ("++" to "..", "+05" to "05").
CellValue withoutNote(CellValue cell);

}  // namespace editing

#endif
