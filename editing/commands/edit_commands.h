// Everything the editor can do to a tune's source, as values: each command is planned against
// the text as it stands and becomes one change, which undo takes back whole.
#ifndef FMTUNE_EDITING_COMMANDS_EDIT_COMMANDS_H
#define FMTUNE_EDITING_COMMANDS_EDIT_COMMANDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "authoring/tune_model.h"
#include "editing/text/block_ref.h"
#include "editing/text/cell_value.h"
#include "outcome/refusal.h"

namespace editing {

// Cells taken from a block, row by row.
struct CellClip {
    uint8_t rows = 0;
    uint8_t columns = 0;
    std::vector<CellValue> cells;  // rows x columns

    const CellValue& at(uint8_t row, uint8_t column) const {
        return cells[static_cast<size_t>(row) * columns + column];
    }
};

// A note byte (00..7F, no last-instrument mark) in the note field; with an instrument 01..FF,
// that number in the instrument field too.
struct EnterNote {
    CellPlace at;
    uint8_t note = 0;
    uint8_t instrument = 0;
};
// A key off; the instrument field is cleared with it.
struct EnterNoteOff {
    CellPlace at;
};
// One hex digit of the instrument field (digits 0..1) or the command field (0..3); an empty
// field becomes zeros first.
struct EnterDigit {
    CellPlace at;
    CellField field = CellField::Instrument;
    uint8_t digit = 0;
    uint8_t value = 0;
};
struct ClearCells {
    CellArea area;
    bool note = true;
    bool instrument = true;
    bool command = true;
};
struct PasteCells {
    CellPlace at;
    CellClip clip;
};
// A row of empty cells at the area's first row in its columns; the rows below move down and the
// block's last row falls off. DeleteRows takes that row out and pulls the rest up.
struct InsertRows {
    CellArea area;
};
struct DeleteRows {
    CellArea area;
};
// Every note in the area by `semitones` (12 an octave); notes that would leave C#0..C-8 stay.
struct Transpose {
    CellArea area;
    int semitones = 0;
};
// The instrument of every cell in the area that has a note (not a key off) or an instrument.
struct SetInstrument {
    CellArea area;
    uint8_t instrument = 1;
};

// The order list: an entry is a pattern number 0..127, or 0x80 | position for a jump.
struct SetOrderEntry {
    size_t position = 0;
    uint8_t entry = 0;
};
struct InsertOrderEntry {
    size_t position = 0;
    uint8_t entry = 0;
};
struct DeleteOrderEntry {
    size_t position = 0;
};

// New patterns take the lowest number neither written nor in the order list.
struct AddPattern {
    uint8_t rows = 64;
};
struct ClonePattern {
    uint8_t number = 0;
};
struct DeletePattern {
    uint8_t number = 0;
};
// Rows past the new length are taken out.
struct SetPatternRows {
    uint8_t number = 0;
    uint8_t rows = 64;
};
// A channel riff by its identity, riff number << 4 | channel; a new one is one silent row that
// loops.
struct AddRiff {
    uint8_t identity = 0x01;
};
struct CloneRiff {
    uint8_t from = 0x01;
    uint8_t to = 0x02;
};
struct DeleteRiff {
    uint8_t identity = 0x01;
};
// New instruments take the lowest free number.
struct AddInstrument {};
struct CloneInstrument {
    uint8_t number = 1;
};
struct DeleteInstrument {
    uint8_t number = 1;
};

// The fields of an instrument as the instrument section writes them.
enum class InstrumentField : uint8_t {
    Algorithm,
    Panning12,
    Panning34,
    Feedback12,
    Feedback34,
    Detune,
    RiffSpeed,
    Volume,
    // An operator's (1..4):
    Tremolo,
    Vibrato,
    Sustained,
    KeyScaleRate,
    Multiplier,
    KeyScaleLevel,
    Level,
    Attack,
    Decay,
    SustainLevel,
    Release,
    Wave,
};
struct SetInstrumentField {
    uint8_t number = 1;
    InstrumentField field = InstrumentField::Algorithm;
    uint8_t op = 1;  // for the operator fields
    unsigned value = 0;
};
struct RenameInstrument {
    uint8_t number = 1;
    std::string name;  // the name's bytes
};

// An instrument section written whole from a record made elsewhere, such as a bank's
// instrument, after `comments` (whole comment lines, each starting with ';'): in place of the
// last section of its number, from its header to its last field, the comments above it kept but
// those an earlier put wrote ("; from ...", "; dropped: ..."), which give way to the new ones;
// or, where the number has none, as a new section where its number belongs.
struct PutInstrument {
    authoring::Instrument instrument;
    std::vector<std::string> comments;
};

// Line `line` (from 1) as `text`, for what the other commands cannot reach, such as a fault.
struct ReplaceLine {
    size_t line = 1;
    std::string text;
};

using EditCommand =
    std::variant<EnterNote, EnterNoteOff, EnterDigit, ClearCells, PasteCells, InsertRows,
                 DeleteRows, Transpose, SetInstrument, SetOrderEntry, InsertOrderEntry,
                 DeleteOrderEntry, AddPattern, ClonePattern, DeletePattern, SetPatternRows, AddRiff,
                 CloneRiff, DeleteRiff, AddInstrument, CloneInstrument, DeleteInstrument,
                 SetInstrumentField, RenameInstrument, PutInstrument, ReplaceLine>;

// What a command came to.
struct EditOutcome {
    Refusal refusal;
    bool changed = false;
    int made = -1;       // the number of a pattern, riff or instrument it made
    std::string remark;  // such as notes a transposition left where they were
};

}  // namespace editing

#endif
