// The grid's keys: moving through cells, fields and digits, notes on two rows of keys, hex
// digits, and the keys that act on the selected block (or the cell under the cursor).
#include <algorithm>
#include <cstring>
#include <string>

#include "authoring/source_syntax.h"
#include "editing/keys/edit_keys.h"
#include "editing/keys/editor_key_codes.h"
#include "editing/text/block_cells.h"

namespace editing {

namespace {

using authoring::syntax::hexDigit;

// The lower row plays an octave from C, the upper row the next one and a little more, as piano
// keys: white keys on the letters, black keys on the row above.
const char lowerRow[] = "zsxdcvgbhnjm";
// A key's index in its string is its semitone, so the order of the characters is the tuning. 4 and
// 8 are missing because no black key lies between E and F or between B and C; 1 is missing because
// noteKey takes it for note off.
const char upperRow[] = "q2w3er5t6y7ui9o0p";
constexpr int rowsAPage = 16;
// A cell's places, left to right: the note, the instrument's two digits, the command's four.
constexpr int placesACell = 7;

// Keys outside 1..0x7F must go before strchr, which narrows its argument to a char: Alt-q,
// 0x10071, would otherwise pass for q, and the left arrow, 0x1000, would match the terminating
// zero. The result is 0..11 for the lower row, 12..28 for the upper, or -1.
int semitoneOfKey(int key) {
    if (key <= 0 || key >= 0x80) {
        return -1;
    }
    const char* lower = std::strchr(lowerRow, key);
    if (lower != nullptr && *lower != '\0') {
        return static_cast<int>(lower - lowerRow);
    }
    const char* upper = std::strchr(upperRow, key);
    if (upper != nullptr && *upper != '\0') {
        return 12 + static_cast<int>(upper - upperRow);
    }
    return -1;
}

// The inverse of setPlace: note 0, instrument digits 1 and 2, command digits 3 to 6. moveField
// depends on the two agreeing.
int placeOf(const GridCursor& cursor) {
    switch (cursor.field) {
        case CellField::Note:
            return 0;
        case CellField::Instrument:
            return 1 + cursor.digit;
        case CellField::Command:
            break;
    }
    return 3 + cursor.digit;
}

// Place 5, for example, is the command field's digit 2. The note field has no digits, so its digit
// is always set to 0.
void setPlace(GridCursor& cursor, int place) {
    cursor.field = place == 0  ? CellField::Note
                   : place < 3 ? CellField::Instrument
                               : CellField::Command;
    cursor.digit = static_cast<uint8_t>(place == 0 ? 0 : place < 3 ? place - 1 : place - 3);
}

}  // namespace

const std::string& gridNoteKeys() {
    // The join keeps index equal to semitone only because the lower row has exactly 12 keys, which
    // puts q at index 12.
    static const std::string both = std::string(lowerRow) + upperRow;
    return both;
}

std::optional<Audition> EditKeys::auditionOf(int semitone) const {
    // The octave set is the lower row's, so upper row keys reach one octave and more above it. At
    // octave 7, semitone 12 is pitch 96, the highest; at octave 0, semitone 0 is pitch 0, below
    // C#0, and gives none.
    const int pitch = settings_.octave * 12 + semitone;
    if (semitone < 0 || pitch < lowestPitch || pitch > highestPitch) {
        return std::nullopt;
    }
    return Audition{columnChannel(), noteByteOfPitch(pitch), settings_.instrument};
}

void EditKeys::moveRows(int rows) {
    // The cursor stops at the first and last row instead of wrapping. std::clamp needs its upper
    // bound not below the lower, so this relies on a block having at least one row.
    const int last = blockRows(document_.outline(), cursor_.block) - 1;
    cursor_.row = static_cast<uint8_t>(std::clamp(cursor_.row + rows, 0, last));
}

void EditKeys::moveField(int by) {
    const int columns = blockColumns(cursor_.block);
    // The whole row is treated as one line of places, seven to a column, so a step past a cell's
    // last digit enters the next cell. From column 2, command digit 3, the place is 2 * 7 + 6 =
    // 20; one step right gives 21, the note of column 3. Both ends of the row stop the cursor.
    const int place = std::clamp(cursor_.column * placesACell + placeOf(cursor_) + by, 0,
                                 columns * placesACell - 1);
    cursor_.column = static_cast<uint8_t>(place / placesACell);
    setPlace(cursor_, place % placesACell);
}

// Plain moves drop a selection, unless a block is being marked; with Shift they stretch it.
bool EditKeys::moveKey(int key) {
    const bool stretch = (key & keys::shift) != 0;
    // Only Shift is stripped, so an arrow with Alt matches no case below and is not a move.
    const int plain = key & ~keys::shift;
    const int last = blockRows(document_.outline(), cursor_.block) - 1;
    // Kept from before the move, because a selection that starts with this key has its fixed
    // corner where the cursor was.
    const GridCursor before = cursor_;
    switch (plain) {
        case keys::up:
            moveRows(-1);
            break;
        case keys::down:
            moveRows(1);
            break;
        case keys::pageUp:
            moveRows(-rowsAPage);
            break;
        case keys::pageDown:
            moveRows(rowsAPage);
            break;
        case keys::home:
            cursor_.row = 0;
            break;
        case keys::end:
            cursor_.row = static_cast<uint8_t>(last);
            break;
        case keys::left:
            moveField(-1);
            break;
        case keys::right:
            moveField(1);
            break;
        case keys::tab:
        case keys::backTab:
            cursor_.column =
                static_cast<uint8_t>(std::clamp(cursor_.column + (plain == keys::tab ? 1 : -1), 0,
                                                blockColumns(cursor_.block) - 1));
            setPlace(cursor_, 0);
            break;
        default:
            // Leaving here keeps the selection intact, so the block keys that gridKey tries next
            // still find it.
            return false;
    }
    if (stretch || marking_) {
        if (!anchor_) {
            anchor_ = CellPlace{before.block, before.row, before.column};
        }
    } else {
        anchor_.reset();
    }
    return true;
}

EditKeyResult EditKeys::gridKey(int key) {
    EditKeyResult result;
    if (moveKey(key)) {
        return result;
    }
    // Moving has been handled above, so the cursor can still walk such a pattern. Printable keys
    // and the three editing keys count as taken although they do nothing, which keeps a stray q
    // from reaching the play keys.
    if (cursor_.block.kind == authoring::BlockKind::Pattern && cursor_.block.number >= 100) {
        result.taken = key == keys::deleteKey || key == keys::insert || key == keys::backspace ||
                       (key > 0x20 && key < 0x7F);
        result.notice = "patterns from 100 on play silence and are not written";
        return result;
    }
    // Block keys come before the field's own keys; an untaken result means the key is still free
    // for the field.
    EditKeyResult block = blockKey(key);
    if (block.taken) {
        return block;
    }
    if (key == '.') {
        ClearCells clear{areaOrCell()};
        // On the note field the note and instrument go together, on an instrument digit only the
        // instrument, and on a command digit only the command. With a selection, the cursor's
        // field decides this for every selected cell.
        clear.note = cursor_.field == CellField::Note;
        clear.instrument = cursor_.field != CellField::Command;
        clear.command = cursor_.field == CellField::Command;
        result = apply(clear);
        moveRows(settings_.step);
        return result;
    }
    if (cursor_.field == CellField::Note) {
        return noteKey(key);
    }
    // The range is checked before the cast, since narrowing would turn Alt-a, 0x10061, into the
    // digit a.
    const int digit = key > 0 && key < 0x80 ? hexDigit(static_cast<char>(key)) : -1;
    if (digit >= 0) {
        return digitKey(digit);
    }
    // A letter in a hex field is a slip; it must not reach the play keys, where q ends.
    const bool letter = (key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z');
    result.taken = letter;
    if (letter) {
        result.notice = "a hex digit, 0-9 or A-F";
    }
    return result;
}

EditKeyResult EditKeys::noteKey(int key) {
    EditKeyResult result;
    const CellPlace at{cursor_.block, cursor_.row, cursor_.column};
    if (key == '1' || key == '`') {
        result = apply(EnterNoteOff{at});
        // A note off that changes nothing but draws no notice is still heard; one that changes
        // nothing and brings a notice is silent.
        if (result.changed || result.notice.empty()) {
            result.audition = Audition{columnChannel(), 15, 0};
        }
        moveRows(settings_.step);
        return result;
    }
    // Capitals count as their small letters, so the piano keys work with Shift or Caps Lock.
    const int semitone = semitoneOfKey(key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key);
    if (semitone < 0) {
        result.taken = false;
        return result;
    }
    const int pitch = settings_.octave * 12 + semitone;
    if (pitch < lowestPitch || pitch > highestPitch) {
        result.notice = "that note is outside C#0..C-8: change the octave with / and *";
        return result;
    }
    const uint8_t note = noteByteOfPitch(pitch);
    result = apply(EnterNote{at, note, settings_.instrument});
    // Any notice keeps the note silent, yet the cursor moves on by the step either way.
    if (result.notice.empty()) {
        result.audition = Audition{columnChannel(), note, settings_.instrument};
        lastAudition_ = result.audition;
    }
    moveRows(settings_.step);
    return result;
}

EditKeyResult EditKeys::playPitch(int pitch, bool enter, uint8_t volume) {
    EditKeyResult result;
    if (pitch < lowestPitch || pitch > highestPitch) {
        result.notice = "that note is outside C#0..C-8";
        return result;
    }
    const uint8_t note = noteByteOfPitch(pitch);
    const bool grid = focus_ == EditFocus::Grid && prompt_.kind == PromptKind::None;
    // In a pattern from 100 on, a played note is heard but not entered, and the cursor stays.
    const bool silentBlock =
        cursor_.block.kind == authoring::BlockKind::Pattern && cursor_.block.number >= 100;
    if (enter && grid && !silentBlock) {
        const CellPlace at{cursor_.block, cursor_.row, cursor_.column};
        if (volume == 0) {
            result = apply(EnterNote{at, note, settings_.instrument});
        } else {
            // Note, instrument and volume go in as a one-cell paste so that they form a single
            // command. Volume 64 becomes the command 0C40, replacing what the command field held.
            CellValue cell;
            cell.note = noteOfPitch(pitch);
            cell.instrument = authoring::syntax::hex2(settings_.instrument);
            cell.command = "0C" + authoring::syntax::hex2(volume);
            result = apply(PasteCells{at, CellClip{1, 1, {cell}}});
        }
        // Unlike a typed note, a notice here ends the entry with the cursor in place and nothing
        // sounded.
        if (!result.notice.empty()) {
            return result;
        }
        moveRows(settings_.step);
    }
    result.audition = Audition{columnChannel(), note, settings_.instrument};
    return result;
}

EditKeyResult EditKeys::digitKey(int value) {
    const CellPlace at{cursor_.block, cursor_.row, cursor_.column};
    EditKeyResult result =
        apply(EnterDigit{at, cursor_.field, cursor_.digit, static_cast<uint8_t>(value)});
    const uint8_t digits = cursor_.field == CellField::Instrument ? 2 : 4;
    // The cursor walks through the field's digits, then returns to the first one and moves down by
    // the step, so a column of values can be typed without arrow keys. Each digit is a command of
    // its own.
    if (cursor_.digit + 1 < digits) {
        ++cursor_.digit;
    } else {
        cursor_.digit = 0;
        moveRows(settings_.step);
    }
    return result;
}

// Keys that act on the selected block, or on the cell under the cursor when none is selected.
EditKeyResult EditKeys::blockKey(int key) {
    EditKeyResult result;
    const CellArea area = areaOrCell();
    // The selection's columns, but only the cursor's row: insert and backspace act there, however
    // many rows are selected.
    const CellArea columns{area.block, cursor_.row, cursor_.row, area.firstColumn, area.lastColumn};
    switch (key) {
        case keys::ctrl('b'):
            marking_ = !marking_;
            // An existing anchor is kept, so marking can carry on a selection begun with Shift.
            // Switching marking off leaves the anchor too; the next plain move drops it.
            if (marking_ && !anchor_) {
                anchor_ = CellPlace{cursor_.block, cursor_.row, cursor_.column};
            }
            return result;
        case keys::ctrl('c'):
            copy(area);
            return result;
        case keys::ctrl('x'):
            // The copy must come first, since it reads the cells from the document that the next
            // line clears.
            copy(area);
            return apply(ClearCells{area});
        case keys::ctrl('v'):
            if (clip_.cells.empty()) {
                result.notice = "nothing copied yet: select with Shift and the arrows, then Ctrl-C";
                return result;
            }
            // The paste starts at the cursor, not at the selection's first corner.
            return apply(PasteCells{{cursor_.block, cursor_.row, cursor_.column}, clip_});
        case keys::ctrl('e'):
        case keys::ctrl('d'):
        case keys::ctrl('r'):
        case keys::ctrl('f'): {
            const int by = key == keys::ctrl('e')   ? 1
                           : key == keys::ctrl('d') ? -1
                           : key == keys::ctrl('r') ? 12
                                                    : -12;
            return apply(Transpose{area, by});
        }
        case keys::ctrl('k'):
            return apply(SetInstrument{area, settings_.instrument});
        case keys::deleteKey:
            return apply(ClearCells{area});
        case keys::insert:
            return apply(InsertRows{columns});
        case keys::backspace:
            return apply(DeleteRows{columns});
        case keys::ctrl('a'):
            return newPattern(false);
        case keys::ctrl('o'):
            return newPattern(true);
        case keys::ctrl('p'):
            if (cursor_.block.kind != authoring::BlockKind::Pattern) {
                result.notice = "only a pattern has a length";
                return result;
            }
            // This only opens the question, with the present length filled in; nothing changes
            // until it is answered.
            ask(PromptKind::PatternRows,
                "rows of pattern " + std::to_string(cursor_.block.number) + " (1..64): ",
                std::to_string(blockRows(document_.outline(), cursor_.block)));
            return result;
        default:
            result.taken = false;
            return result;
    }
}

void EditKeys::copy(const CellArea& area) {
    // Both corners belong to the area, hence the + 1: rows 4 to 7 make 4. Cells are stored row by
    // row, and a paste relies on rows and columns matching that order.
    clip_.rows = static_cast<uint8_t>(area.lastRow - area.firstRow + 1);
    clip_.columns = static_cast<uint8_t>(area.lastColumn - area.firstColumn + 1);
    clip_.cells.clear();
    for (int r = area.firstRow; r <= area.lastRow; ++r) {
        for (int c = area.firstColumn; c <= area.lastColumn; ++c) {
            clip_.cells.push_back(readCell(document_.outline(), document_.text(), area.block,
                                           static_cast<uint8_t>(r), static_cast<uint8_t>(c))
                                      .value);
        }
    }
}

// A new pattern, empty or a copy of the one shown, into the order list after the position shown.
EditKeyResult EditKeys::newPattern(bool clone) {
    const BlockRef shown = cursor_.block;
    EditKeyResult result;
    EditOutcome made;
    if (clone) {
        made = document_.apply(ClonePattern{shown.number});
    } else {
        // The empty pattern gets as many rows as the block shown.
        made = document_.apply(AddPattern{blockRows(document_.outline(), shown)});
    }
    if (made.refusal || made.made < 0) {
        result.notice = made.refusal.reason;
        return result;
    }
    const size_t count = document_.outline().orderEntries().size();
    // The entry goes after the current one: at position 2 of 5 it becomes 3, at position 4 it is
    // appended as 5, and an empty list takes it at 0.
    const size_t position = count == 0 ? 0 : std::min(order_ + 1, count);
    const EditOutcome placed =
        document_.apply(InsertOrderEntry{position, static_cast<uint8_t>(made.made)}, true);
    // The pattern exists by now, so the document has changed even if the order list refused the
    // entry; that refusal is only passed on as the notice.
    result.changed = true;
    result.notice = placed.refusal.reason;
    goToOrder(position);
    // Set after goToOrder, so that the grid shows the new pattern even when no order entry leads
    // to it.
    cursor_.block = {authoring::BlockKind::Pattern, static_cast<uint8_t>(made.made)};
    cursor_.row = 0;
    return result;
}

}  // namespace editing
