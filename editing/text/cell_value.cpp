/*
 * Converts notes between text, a byte holding block and note number, and a pitch counted from 1,
 * and lays cells out for display.
 */
#include "editing/text/cell_value.h"

#include "authoring/source_syntax.h"

namespace editing {

std::string shownCell(const CellValue& cell) {
    std::string instrument = cell.instrument;
    // The plus is dropped so that the field keeps two places: +0A shows as 0A.
    if (instrument.size() == 3 && instrument[0] == '+') {
        instrument = instrument.substr(1);
    }
    std::string shown = cell.note + ' ' + instrument + ' ' + cell.command;
    shown.resize(11, ' ');
    return shown;
}

std::optional<int> pitchOfNote(const std::string& note) {
    const auto value = authoring::syntax::parseNote(note);
    if (!value) {
        return std::nullopt;
    }
    const int number = *value & 0x0F;
    // Other numbers are not notes with a pitch.
    if (number < 1 || number > 12) {
        return std::nullopt;
    }
    return ((*value >> 4) & 7) * 12 + number;
}

// Needs a pitch of at least 1. Notes run 1 to 12 within a block, so 12 gives 0x0C and 13 gives
// 0x11.
uint8_t noteByteOfPitch(int pitch) {
    const int block = (pitch - 1) / 12;
    return static_cast<uint8_t>(block << 4 | (pitch - block * 12));
}

std::string noteOfPitch(int pitch) {
    return authoring::syntax::noteText(noteByteOfPitch(pitch));
}

CellValue withoutNote(CellValue cell) {
    cell.note = "...";
    if (cell.instrument == "++") {
        cell.instrument = "..";
    } else if (cell.instrument.size() == 3 && cell.instrument[0] == '+') {
        cell.instrument = cell.instrument.substr(1);
    }
    return cell;
}

}  // namespace editing
