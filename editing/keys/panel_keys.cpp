// The order list's keys and the instrument panel's.
#include <algorithm>
#include <cstring>

#include "editing/commands/instrument_values.h"
#include "editing/keys/edit_keys.h"
#include "editing/keys/editor_key_codes.h"

namespace editing {

namespace {

// Turns a key pressed in the order list or the instrument panel into an edit, a move of the
// selection, a prompt or a note to sound, and reports the outcome in an EditKeyResult. Digits
// gather in a string kept between key presses, so that a second digit extends the number already
// written and joins its history step. The panel also remembers the last note it sounded, so that a
// changed value can be heard at once. A key that finds no use here comes back with taken set to
// false.
constexpr int patternNumbers = 100;
// The note keys the instrument panel sounds: letters only, since it takes digits as values.
const char lowerRow[] = "zsxdcvgbhnjm";
const char upperLetters[] = "qwertyu";
const int upperSemitones[] = {12, 14, 16, 17, 19, 21, 23};

// The place of a letter in lowerRow is its semitone ('z' 0, 's' 1, 'm' 11), so the order of that
// string matters. upperLetters skips semitones and goes through the table beside it instead ('q'
// 12, 'w' 14). -1 means the key sounds nothing.
int panelSemitone(int key) {
    // strchr looks at the key as a char and also finds the terminator for 0; a wider code such as
    // 0x17A would pass for 'z'.
    if (key <= 0 || key >= 0x80) {
        return -1;
    }
    const char* lower = std::strchr(lowerRow, key);
    if (lower != nullptr && *lower != '\0') {
        return static_cast<int>(lower - lowerRow);
    }
    const char* upper = std::strchr(upperLetters, key);
    if (upper != nullptr && *upper != '\0') {
        return upperSemitones[upper - upperLetters];
    }
    return -1;
}

// A number typed digit by digit: the digits so far and this one, or this one alone when that
// would pass the limit.
unsigned typedNumber(std::string& digits, int digit, unsigned limit) {
    digits += static_cast<char>('0' + digit);
    unsigned value = 0;
    for (char c : digits) {
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // With a limit of 99, "1" then "2" gives 12, and a further "5" would make 125, so the number
    // starts again at 5. The length test stops leading zeros from piling up: "000" and then 7
    // starts again at "7".
    if (value > limit || digits.size() > 3) {
        digits = std::string(1, static_cast<char>('0' + digit));
        value = static_cast<unsigned>(digit);
    }
    // A single digit can still pass a small limit: 7 typed where the limit is 3 gives 3.
    return std::min(value, limit);
}

}  // namespace

EditKeyResult EditKeys::orderKey(int key) {
    EditKeyResult result;
    // Read before any change: a change makes the outline anew.
    const std::vector<OrderWord> orders = document_.outline().orderEntries();
    // -1 stands both for an entry that cannot be read and for a position past the last entry.
    const int entry = order_ < orders.size() ? orders[order_].value : -1;
    switch (key) {
        case keys::left:
        case keys::right:
            goToOrder(key == keys::left ? (order_ == 0 ? 0 : order_ - 1) : order_ + 1);
            return result;
        case keys::home:
        case keys::end:
            goToOrder(key == keys::home ? 0 : orders.size());
            return result;
        case keys::up:
        case keys::down:
            if (entry < 0 || entry >= 0x80) {
                result.notice = "that position is a jump; type a pattern number over it";
                return result;
            }
            // The clamp comes before the narrowing, so that down at 0 stays 0 instead of wrapping
            // to 255; up at 99 stays 99.
            result = apply(SetOrderEntry{
                order_, static_cast<uint8_t>(std::clamp(entry + (key == keys::up ? 1 : -1), 0,
                                                        patternNumbers - 1))});
            goToOrder(order_);
            return result;
        case keys::insert:
            // The new entry goes after the current one and repeats its byte, a jump included; an
            // empty list gets pattern 0 at position 0.
            result = apply(InsertOrderEntry{orders.empty() ? 0 : order_ + 1,
                                            static_cast<uint8_t>(entry >= 0 ? entry : 0)});
            goToOrder(orders.empty() ? 0 : order_ + 1);
            return result;
        case keys::deleteKey:
        case keys::backspace:
            result = apply(DeleteOrderEntry{order_});
            goToOrder(order_);
            return result;
        case 'n':
        case keys::ctrl('a'):
            return newPattern(false);
        case 'c':
        case keys::ctrl('o'):
            return newPattern(true);
        case 'r':
            ask(PromptKind::Riff, "riff and channel (like 1 7): ", std::string());
            return result;
        case keys::enter:
        case keys::escape:  // back to the grid, as from the instrument panel
            focus_ = EditFocus::Grid;
            return result;
        default:
            break;
    }
    if (key >= '0' && key <= '9' && order_ < orders.size()) {
        return typeOrderDigit(key - '0');
    }
    result.taken = false;
    return result;
}

// A pattern number typed digit by digit over the entry: the digits after the first join its
// step of the history.
EditKeyResult EditKeys::typeOrderDigit(int digit) {
    EditKeyResult result;
    // Must be read before typedNumber adds its digit, or the first digit too would join the step
    // before it.
    const bool more = !orderDigits_.empty();
    const unsigned value = typedNumber(orderDigits_, digit, patternNumbers - 1);
    const EditOutcome outcome =
        document_.apply(SetOrderEntry{order_, static_cast<uint8_t>(value)}, more);
    result.changed = outcome.changed;
    result.notice = outcome.refusal.reason;
    // The digits are held across goToOrder and put back, so that the next digit goes on with this
    // number whatever the move does to them.
    const std::string digits = orderDigits_;
    goToOrder(order_);
    orderDigits_ = digits;
    return result;
}

// Takes the value in its stored form, not as the panel shows it, and holds it to the field's
// limit.
EditKeyResult EditKeys::setPanelValue(unsigned value, bool joinLast) {
    EditKeyResult result;
    const InstrumentField field = panelField(panelRow_);
    const EditOutcome outcome =
        document_.apply(SetInstrumentField{settings_.instrument, field, panelOperator_,
                                           std::min(value, fieldLimit(field))},
                        joinLast);
    result.changed = outcome.changed;
    result.notice = outcome.refusal.reason;
    // The last note is repeated with the instrument now set, since it may have been sounded on
    // another; with no note sounded yet there is nothing to repeat.
    if (outcome.changed) {
        result.audition = lastAudition_;
        if (result.audition) {
            result.audition->instrument = settings_.instrument;
        }
    }
    return result;
}

// A new instrument, or a copy of the one set, becomes the one set.
EditKeyResult EditKeys::makeInstrument(bool clone) {
    EditKeyResult result;
    const EditOutcome made = clone ? document_.apply(CloneInstrument{settings_.instrument})
                                   : document_.apply(AddInstrument{});
    result.changed = made.changed;
    result.notice = made.refusal.reason;
    if (made.made > 0) {
        settings_.instrument = static_cast<uint8_t>(made.made);
    }
    return result;
}

EditKeyResult EditKeys::instrumentKey(int key) {
    EditKeyResult result;
    const InstrumentRead read =
        readInstrument(document_.outline(), document_.text(), settings_.instrument);
    const InstrumentField field = panelField(panelRow_);
    // As the panel shows it: a level louder up.
    const unsigned now = shownValue(field, fieldValue(read.instrument, field, panelOperator_));
    // Any other key ends the number being typed, so digits never carry over to another row or
    // operator, and the next digit begins its own history step.
    const bool digitsGoOn = key >= '0' && key <= '9';
    if (!digitsGoOn) {
        panelDigits_.clear();
    }
    switch (key) {
        case keys::up:
        case keys::down:
            panelRow_ = std::clamp(panelRow_ + (key == keys::up ? -1 : 1), 0, panelRows - 1);
            return result;
        case keys::left:
        case keys::right:
            panelOperator_ = static_cast<uint8_t>(
                std::clamp(panelOperator_ + (key == keys::left ? -1 : 1), 1, 4));
            return result;
        case keys::pageUp:
        case keys::pageDown:
            // The value is unsigned, so a step down from 0 would wrap to a huge number that the
            // limit then turns into the maximum.
            if (panelRow_ == panelNameRow || (key == keys::pageDown && now == 0)) {
                return result;
            }
            if (key == keys::pageUp && now >= fieldLimit(field)) {
                return result;
            }
            // The step is taken on the shown scale and then converted back; each press is its own
            // history step.
            return setPanelValue(storedValue(field, key == keys::pageUp ? now + 1 : now - 1),
                                 false);
        case keys::enter:
            if (panelRow_ == panelNameRow) {
                ask(PromptKind::Rename, "name: ",
                    std::string(read.instrument.name.begin(), read.instrument.name.end()));
                return result;
            }
            // A limit of 1 marks an on/off field, which Enter flips; on other fields the key is
            // taken but does nothing.
            return fieldLimit(field) == 1 ? setPanelValue(now == 0 ? 1 : 0, false) : result;
        case keys::ctrl('a'):
        case keys::ctrl('o'):
            return makeInstrument(key == keys::ctrl('o'));
        case keys::ctrl('x'):
            return apply(DeleteInstrument{settings_.instrument});
        case keys::ctrl('b'):
            result.request = EditRequest::OpenBank;
            return result;
        case keys::escape:  // back to the grid; Esc there ends the editor
            focus_ = EditFocus::Grid;
            return result;
        default:
            break;
    }
    // On the name row a digit falls through to the note keys, which hold no digits, and so ends as
    // not taken.
    if (digitsGoOn && panelRow_ != panelNameRow) {
        const bool more = !panelDigits_.empty();
        return setPanelValue(
            storedValue(field, typedNumber(panelDigits_, key - '0', fieldLimit(field))), more);
    }
    if (const std::optional<Audition> note = panelNote(key, settings_.instrument)) {
        lastAudition_ = note;
        result.audition = lastAudition_;
        return result;
    }
    result.taken = false;
    return result;
}

std::optional<Audition> EditKeys::panelNote(int key, uint8_t instrument) const {
    const int semitone = panelSemitone(key);
    if (semitone < 0) {
        return std::nullopt;
    }
    // Octave 4 with 'c' gives 4 * 12 + 4 = 52. Octave 0 with 'z' gives 0, which has no note byte,
    // and is raised to 1.
    const int pitch = std::clamp(settings_.octave * 12 + semitone, 1, 96);
    return Audition{columnChannel(), noteByteOfPitch(pitch), instrument};
}

}  // namespace editing
