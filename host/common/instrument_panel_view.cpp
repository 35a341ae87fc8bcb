// The instrument panel: the instrument set, its voice's fields and its four operators' fields
// as the instrument section gives them, the field under the cursor marked; or, while a bank is
// open on it, the bank's instruments.
#include <algorithm>
#include <cstdio>

#include "authoring/source_syntax.h"
#include "editing/commands/instrument_values.h"
#include "host/common/editor_view.h"
#include "playback/view/view_line_builder.h"

namespace {

using namespace editing;

// The operator heading pads an empty label to this same width, so that "op 1" stands over the
// first value.
constexpr size_t labelWidth = 18;
// The operator heading is typed out to match: "op 1" and four spaces make eight characters, so a
// change here needs one there.
constexpr size_t valueWidth = 8;  // "58 (5)" and a gap

const char* const connections[8] = {
    "2 modulates 1",     "1 and 2 sound",       "4 -> 3 -> 2 -> 1", "3 -> 2 -> 1, and 4",
    "2 -> 1 and 4 -> 3", "2 -> 1, and 3 and 4", "all four sound",   "no chip voice"};

// A level as the musician means it, louder up, and the chip's attenuation beside it: "58 (5)".
std::string valueText(InstrumentField field, unsigned value) {
    // An attenuation counts the other way round from loudness, so the turned value comes first and
    // the stored one follows in brackets.
    if (isAttenuation(field)) {
        return std::to_string(shownValue(field, value)) + " (" + std::to_string(value) + ")";
    }
    if (field == InstrumentField::Panning12 || field == InstrumentField::Panning34) {
        return authoring::syntax::panningName(static_cast<uint8_t>(value));
    }
    // A field that goes no higher than 1 is a switch, shown as a word or a dot instead of a
    // number.
    if (fieldLimit(field) == 1) {
        return value != 0 ? "on" : ".";
    }
    return std::to_string(value);
}

// Fills up with spaces but does not cut: a text longer than the width stays whole and pushes what
// follows to the right.
std::string padded(std::string text, size_t width) {
    text.resize(std::max(text.size(), width), ' ');
    return text;
}

// One field's line: the label, then one value for a field of the whole voice or four side by side
// for an operator field. The label of the selected row is lit as well as the value under the
// cursor.
ViewLine panelRow(const EditKeys& keys, const authoring::Instrument& instrument, int row,
                  size_t width) {
    ViewLineBuilder line(width);
    const InstrumentField field = panelField(row);
    const bool selected = keys.panelRow() == row;
    line.add("  ").add(padded(fieldName(field), labelWidth),
                       selected ? ViewStyle::Heading : ViewStyle::Dim);
    if (!isOperatorField(field)) {
        // A field outside the operators is read with operator number 1 and marked whichever
        // operator the cursor is on.
        const unsigned value = fieldValue(instrument, field, 1);
        line.add(padded(valueText(field, value), valueWidth),
                 selected ? ViewStyle::Cursor : ViewStyle::Plain);
        if (field == InstrumentField::Algorithm) {
            // The mask keeps the index within the table's eight entries whatever the value is.
            line.add("  " + std::string(connections[value & 7]), ViewStyle::Dim);
        }
        return line.take();
    }
    // Operators count from 1, both for fieldValue and for the cursor's panelOperator.
    for (uint8_t op = 1; op <= 4; ++op) {
        const std::string text =
            padded(valueText(field, fieldValue(instrument, field, op)), valueWidth);
        line.add(text,
                 selected && keys.panelOperator() == op ? ViewStyle::Cursor : ViewStyle::Plain);
    }
    return line.take();
}

}  // namespace

// With no bank open the result has exactly `height` lines, or none for a negative height: the head
// and a refusal stay on top, and the rows scroll in what is left.
std::vector<ViewLine> instrumentPanelLines(EditSession& session, size_t width, int height) {
    const EditKeys& keys = session.keys();
    const uint8_t number = keys.settings().instrument;
    if (session.bank() != nullptr) {
        return session.bank()->lines(width, height, number);
    }
    const InstrumentRead read =
        readInstrument(session.document().outline(), session.document().text(), number);
    std::vector<ViewLine> lines;
    ViewLineBuilder head(width);
    head.add("  instrument " + authoring::syntax::hex2(number) + "  ", ViewStyle::Heading);
    if (!read.written) {
        head.add("is not written: Ctrl-A makes a new one, < > go to another", ViewStyle::Dim);
    } else {
        const std::string name(read.instrument.name.begin(), read.instrument.name.end());
        head.add("\"" + viewText(name, 60) + "\"",
                 keys.panelRow() == panelNameRow ? ViewStyle::Cursor : ViewStyle::Plain);
    }
    lines.push_back(head.take());
    // The refusal goes in before the room for the rows is worked out, so it costs them a line; the
    // fields are still listed below it.
    if (read.refusal) {
        ViewLineBuilder fault(width);
        fault.add("  line " + std::to_string(read.refusal.line) + ":" +
                      std::to_string(read.refusal.column) + ": " +
                      viewText(read.refusal.reason, 200),
                  ViewStyle::Error);
        lines.push_back(fault.take());
    }
    std::vector<ViewLine> rows;
    // Starts at 1 because row 0 gets no line here; the instrument's name stands in the head line
    // instead.
    for (int row = 1; row < panelRows; ++row) {
        // The operator heading goes in right after Tremolo's row. It is a line without a panel
        // row, so from here on the index in `rows` runs one higher, which selectedLine has to
        // follow.
        if (row == static_cast<int>(InstrumentField::Tremolo) + 1) {
            ViewLineBuilder ops(width);
            ops.add("  " + padded("", labelWidth) + "op 1    op 2    op 3    op 4", ViewStyle::Dim);
            rows.push_back(ops.take());
        }
        rows.push_back(panelRow(keys, read.instrument, row, width));
    }
    ViewLineBuilder note(width);
    note.add("  " + padded("", labelWidth) + "levels louder up; in brackets the chip's attenuation",
             ViewStyle::Dim);
    rows.push_back(note.take());
    // The selected field stays in view on a short screen.
    const int room = std::max(height - static_cast<int>(lines.size()), 0);
    // Up to Tremolo, row r is at index r - 1; after it the heading takes up the difference and row
    // r is at index r. Row 0 comes out as -1, which the clamp below turns into 0.
    const int selectedLine =
        keys.panelRow() + (keys.panelRow() > static_cast<int>(InstrumentField::Tremolo) ? 0 : -1);
    const int start =
        std::clamp(selectedLine - room / 2, 0, std::max(0, static_cast<int>(rows.size()) - room));
    for (int i = start;
         i < static_cast<int>(rows.size()) && static_cast<int>(lines.size()) < height; ++i) {
        lines.push_back(rows[static_cast<size_t>(i)]);
    }
    // Fills a tall panel up with empty lines, and cuts the head or refusal when the height has no
    // place for them.
    lines.resize(static_cast<size_t>(std::max(height, 0)));
    return lines;
}
