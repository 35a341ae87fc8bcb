/*
 * Keeps a cursor on a bank's listed instruments and turns its place into screen lines or into
 * source to play. The constructor takes the bank over and works out the list once; the cursor is a
 * position in that list, which chosen() maps to an index in the bank. Key presses change only the
 * cursor, and drawing and auditioning read it afresh.
 */
#include "host/common/bank_browser.h"

#include <algorithm>

#include "authoring/source_syntax.h"
#include "banks/instrument_source.h"
#include "editing/keys/editor_key_codes.h"
#include "host/common/bank_output.h"
#include "playback/view/view_line_builder.h"

namespace {

namespace keys = editing::keys;

constexpr size_t pageRows = 16;

}  // namespace

// Relies on bank_ being declared before listed_: the list is made from the member, after the
// parameter has been moved from.
BankBrowser::BankBrowser(TakenBank bank)
    : bank_(std::move(bank)), listed_(listedInstruments(bank_.bank)) {}

bool BankBrowser::move(int key) {
    // Wraps to a huge value on an empty list, which is why the bank must list something.
    const size_t last = listed_.size() - 1;
    switch (key) {
        case keys::up:
            at_ = at_ == 0 ? 0 : at_ - 1;
            return true;
        case keys::down:
            at_ = std::min(at_ + 1, last);
            return true;
        case keys::pageUp:
            // Compared before subtracting because at_ is unsigned: from 20 a page up lands on 4,
            // from 5 on 0.
            at_ = at_ < pageRows ? 0 : at_ - pageRows;
            return true;
        case keys::pageDown:
            at_ = std::min(at_ + pageRows, last);
            return true;
        case keys::home:
            at_ = 0;
            return true;
        case keys::end:
            at_ = last;
            return true;
        default:
            return false;
    }
}

std::string BankBrowser::auditionSource() const {
    authoring::Instrument record = bank_.bank.instruments[chosen()].record;
    // Renumbers a copy, so the bank's own record keeps its number.
    record.number = 1;
    std::string source;
    for (const std::string& line : banks::sectionLines(record)) {
        source += line + '\n';
    }
    return source;
}

std::vector<ViewLine> BankBrowser::lines(size_t width, int height, uint8_t into) const {
    std::vector<ViewLine> lines;
    ViewLineBuilder head(width);
    head.add("  " + viewText(bank_.name, 60), ViewStyle::Heading)
        .add("  " + bank_.kind + ", " + std::to_string(listed_.size()) + " instruments",
             ViewStyle::Dim);
    lines.push_back(head.take());
    ViewLineBuilder help(width);
    help.add("  Up Down: choose  note keys: hear it  Enter: take it as instrument " +
                 authoring::syntax::hex2(into) + "  Ctrl-A: as a new one  Esc: back",
             ViewStyle::Dim);
    lines.push_back(help.take());
    const banks::BankInstrument& instrument = bank_.bank.instruments[chosen()];
    const bool drops = !instrument.dropped.empty();
    const int room = std::max(height - static_cast<int>(lines.size()) - (drops ? 1 : 0), 0);
    const size_t shown = std::min(static_cast<size_t>(room), listed_.size());
    // Centres the chosen row, then holds the window inside the list. With 100 listed and 21 shown,
    // row 50 starts the window at 40, row 3 at 0, and row 95 at 79 instead of 85. As shown never
    // exceeds the list's size, the subtraction below can't wrap.
    size_t first = at_ >= shown / 2 ? at_ - shown / 2 : 0;
    first = std::min(first, listed_.size() - shown);
    for (size_t i = first; i < first + shown; ++i) {
        ViewLineBuilder row(width);
        row.add(viewText(listingLine(bank_, listed_[i]), 400),
                i == at_ ? ViewStyle::Cursor : ViewStyle::Plain);
        lines.push_back(row.take());
    }
    if (drops) {
        std::string text = "  not taken along:";
        for (size_t i = 0; i < instrument.dropped.size(); ++i) {
            text += (i == 0 ? " " : ", ") + instrument.dropped[i];
        }
        ViewLineBuilder dropped(width);
        dropped.add(viewText(text, 400), ViewStyle::Dim);
        lines.push_back(dropped.take());
    }
    // Pads a short list with empty lines, and cuts the headings and the dropped line when the
    // height has no room for them.
    lines.resize(static_cast<size_t>(std::max(height, 0)));
    return lines;
}
