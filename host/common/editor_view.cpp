/*
 * Composes the editor's whole screen as a list of styled lines, from the session's state and what
 * the host says of the sound. layoutEditor is the entry: it settles the channel columns and the
 * footer first, because the room left for the body depends on them, then stacks title, status,
 * orders, headings, body, meters and footer. The helpers each make one of those parts and read the
 * session afresh on every call; nothing is remembered between two layouts. The column choice is
 * shared by headings, grid and meters, which keeps them aligned.
 */
#include "host/common/editor_view.h"

#include <algorithm>
#include <cstdio>

#include "authoring/source_syntax.h"
#include "editing/commands/instrument_values.h"
#include "editing/text/block_cells.h"
#include "host/common/editor_key_help.h"
#include "outcome/shown_text.h"
#include "playback/view/command_reference.h"
#include "playback/view/notation.h"
#include "playback/view/view_line_builder.h"

namespace {

using namespace editing;

// Three outcomes: an instrument that reads gives its number and name, one the source lacks gives
// the number and "(not written)", and one that is written but refused gives the bare number, since
// its name can't be relied on.
std::string instrumentLabel(EditSession& session, uint8_t number) {
    const InstrumentRead read =
        readInstrument(session.document().outline(), session.document().text(), number);
    std::string label = authoring::syntax::hex2(number);
    if (read.written && !read.refusal) {
        label +=
            " " +
            viewText(std::string(read.instrument.name.begin(), read.instrument.name.end()), 24);
    } else if (!read.written) {
        label += " (not written)";
    }
    return label;
}

ViewLine titleLine(EditSession& session, size_t width) {
    TuneDocument& document = session.document();
    const EditSettings& settings = session.keys().settings();
    ViewLineBuilder line(width);
    line.add("fmtune edit  ", ViewStyle::Title)
        .add(viewText(document.fileName(), 60), ViewStyle::Title);
    if (document.modified()) {
        line.add(" *", ViewStyle::Current);
    }
    if (session.readOnly()) {
        line.add("  read-only", ViewStyle::Current);
    }
    line.addRight("octave " + std::to_string(settings.octave) + "  step " +
                      std::to_string(settings.step) + "  instrument " +
                      instrumentLabel(session, settings.instrument),
                  ViewStyle::Heading);
    return line.take();
}

// "0C20: volume 20 of 40" for the cell under the cursor, read as the player reads the block it
// is in; empty when the cell holds no command (or none that reads).
std::string commandUnderCursor(EditSession& session) {
    // The grid cursor keeps its place while the order list or the instrument panel has the focus,
    // so without this test the status line would describe a cell the user is not editing.
    if (session.keys().focus() != EditFocus::Grid) {
        return "";
    }
    const GridCursor& cursor = session.keys().cursor();
    const CellRead read = readCell(session.document().outline(), session.document().text(),
                                   cursor.block, cursor.row, cursor.column);
    const std::string& command = read.value.command;
    // Number and parameter are parsed apart: "0C20" gives 0C and 20. substr(2) throws on a text
    // shorter than two characters, so it is reached only when the command has exactly four; other
    // lengths parse an empty text instead.
    const auto number = authoring::syntax::parseHex2(command.substr(0, 2));
    const auto parameter =
        authoring::syntax::parseHex2(command.size() == 4 ? command.substr(2) : "");
    if (!read.readable || !number || !parameter) {
        return "";
    }
    const NoteSource source =
        cursor.block.kind == authoring::BlockKind::Pattern       ? NoteSource::Pattern
        : cursor.block.kind == authoring::BlockKind::ChannelRiff ? NoteSource::ChannelRiff
                                                                 : NoteSource::InstrumentRiff;
    return describeCommand(*number, *parameter, source);
}

// The parts are added in order of importance, as the line may run out of width. A build refusal
// takes the line alone: the early return leaves out the command, the warnings and the play
// position.
ViewLine statusLine(EditSession& session, const EditorSound& sound, size_t width) {
    const authoring::BuildResult& built = session.document().build();
    ViewLineBuilder line(width);
    if (built.refusal) {
        line.add(viewText(built.refusal.reason, 400), ViewStyle::Error);
        return line.take();
    }
    line.add("builds", ViewStyle::Dim);
    const std::string command = commandUnderCursor(session);
    if (!command.empty()) {
        line.add("  " + command, ViewStyle::Notice);
    }
    if (!built.warnings.empty()) {
        line.add("  " + std::to_string(built.warnings.size()) + " warnings, first: ",
                 ViewStyle::Dim)
            .add(viewText(built.warnings.front().text, 300));
    }
    if (sound.playing) {
        char where[64];
        std::snprintf(where, sizeof where, "  playing order %u line %02X", sound.play.order,
                      sound.play.line);
        line.add(where, ViewStyle::Heading);
    }
    const ViewSettings& settings = session.playKeys().settings();
    // The pause setting can be on while nothing plays, and is then not shown.
    if (settings.paused && sound.playing) {
        line.add("  PAUSED", ViewStyle::Current);
    }
    if (settings.keepLooping) {
        line.add("  looping on", ViewStyle::Dim);
    }
    return line.take();
}

ViewLine orderLine(EditSession& session, const EditorSound& sound, size_t width) {
    const std::vector<OrderWord>& orders = session.document().outline().orderEntries();
    const size_t at = session.keys().orderPosition();
    const bool focused = session.keys().focus() == EditFocus::Orders;
    ViewLineBuilder line(width);
    line.add("order ", focused ? ViewStyle::Heading : ViewStyle::Dim);
    // An entry is counted as four columns, two characters and a bracket or blank on each side,
    // after the six of "order ". A width of 80 gives room for (80 - 6) / 4 = 18 entries.
    const size_t room = width > 6 ? (width - 6) / 4 : 0;
    size_t first = 0;
    // Scrolls so that the cursor's position stands a quarter of the way in, without running past
    // the end. With room for 18 of 40 orders, position 20 starts the list at 16 and position 39 at
    // 22, the last full stretch. The tests also keep both unsigned subtractions from wrapping
    // below zero.
    if (room > 0 && orders.size() > room && at >= room / 4) {
        first = std::min(at - room / 4, orders.size() - room);
    }
    for (size_t i = first; i < orders.size() && i < first + room; ++i) {
        const int value = orders[i].value;
        // A negative value must be caught before the cast, which would turn -1 into 255 and show
        // it as a real entry.
        const std::string text = value < 0 ? "??" : orderEntryText(static_cast<uint8_t>(value));
        const bool playing = sound.playing && i == sound.play.order;
        // The cursor's position wins over the playing one: when both fall on the same entry it is
        // drawn in brackets, without the playing style.
        if (i == at) {
            line.add("[" + text + "]", focused ? ViewStyle::Cursor : ViewStyle::Current);
        } else {
            line.add(" " + text + " ", playing ? ViewStyle::Playing : ViewStyle::Plain);
        }
    }
    if (orders.empty()) {
        line.add("(empty: Insert adds a position)", ViewStyle::Dim);
    }
    return line.take();
}

// A riff's columns have no channels: "riff", or the voice and its operators.
ViewLine riffHeading(EditSession& session, const ChannelColumns& columns, size_t width) {
    const BlockRef block = session.keys().cursor().block;
    ViewLineBuilder line(width);
    line.add(std::string(lineNumberWidth, ' '));
    for (unsigned c = 0; c < blockColumns(block); ++c) {
        std::string text = block.kind == authoring::BlockKind::ChannelRiff ? std::string("riff")
                           : c == 0                                        ? std::string("voice")
                                    : "op " + std::to_string(c);
        // Pads or cuts the text to the column's inner width, so that the bars stand above those of
        // the grid.
        text.resize(columns.inner(), ' ');
        line.add("|", ViewStyle::Dim).add(text, ViewStyle::Heading);
    }
    return line.take();
}

// With nothing playing, each channel's heading names the instrument the pattern last gives it at
// or above the cursor's row: what a note typed there with "++" would play.
PlaySnapshot heldAtCursor(EditSession& session) {
    PlaySnapshot held;
    const GridCursor& cursor = session.keys().cursor();
    if (cursor.block.kind != authoring::BlockKind::Pattern) {
        return held;
    }
    for (uint8_t c = 0; c < gridChannels; ++c) {
        // The row counts down in an int because an unsigned one would wrap past 0 and never end
        // the loop; it is narrowed only for the read.
        for (int r = cursor.row; r >= 0; --r) {
            const CellRead read = readCell(session.document().outline(), session.document().text(),
                                           cursor.block, static_cast<uint8_t>(r), c);
            const std::string& instrument = read.value.instrument;
            // A three-character field drops its first character, leaving the two digits to parse.
            const std::string digits = instrument.size() == 3 ? instrument.substr(1) : instrument;
            const auto number = authoring::syntax::parseHex2(digits);
            // A field without a number, or with number 0, doesn't end the search. With the cursor
            // on row 5, "++" there and 03 on row 2, the channel gets 3. A channel where no row
            // qualifies keeps the snapshot's default.
            if (number && *number != 0) {
                held.instruments[c] = *number;
                break;
            }
        }
    }
    return held;
}

// The play view's channel columns for the block shown, the cursor's column among them.
ChannelColumns editorColumns(EditSession& session, int width) {
    const GridCursor& cursor = session.keys().cursor();
    ChannelColumns columns =
        channelColumns(session.display(), session.playKeys().settings(), width);
    const unsigned count = blockColumns(cursor.block);
    // A block with fewer columns than the grid has channels is a riff: it starts at its first
    // column, whatever channel the play view is scrolled to, and uses the narrow width.
    if (count < gridChannels) {
        columns.first = 0;
        columns.shown = std::min(columns.shown, count);
        columns.width = narrowColumn;
        return columns;
    }
    // Moves the window just far enough to hold the cursor. With columns 0 to 5 shown and the
    // cursor in 7, first becomes 7 - 6 + 1 = 2, so 2 to 7 are shown. Only this layout's copy
    // moves, not the play view's settings.
    if (cursor.column < columns.first) {
        columns.first = cursor.column;
    } else if (cursor.column >= columns.first + columns.shown) {
        columns.first = cursor.column - columns.shown + 1;
    }
    return columns;
}

// The prompt with its text scrolled so that the end being typed stays in view; a notice wrapped
// onto the lines it needs (playback's noticeLines); else the keys, as many as fit.
std::vector<ViewLine> footerLines(EditSession& session, size_t width) {
    const Prompt& prompt = session.keys().prompt();
    ViewLineBuilder line(width);
    if (prompt.answeredByAKey()) {
        // A question with its answers: wrapped whole, as a notice is.
        std::vector<ViewLine> lines;
        std::vector<std::string> words = wrappedText(viewText(prompt.label, 400), width, 2);
        // Lines past the most a notice may take are dropped, so that a long question can't push
        // the grid off the screen.
        words.resize(std::min(words.size(), mostNoticeLines));
        for (const std::string& text : words) {
            ViewLineBuilder asked(width);
            asked.add(text, ViewStyle::Current);
            lines.push_back(asked.take());
        }
        return lines;
    }
    // The order of these branches is their priority: an open prompt hides a notice, a notice hides
    // the solo question, and the key hints appear only when nothing else claims the line.
    if (prompt.kind != PromptKind::None) {
        std::string text = viewText(prompt.text, 400);
        // One column is kept for the "_" after the text. At width 40 with a label of 10 the room
        // is 29, so a text of 50 becomes "..." and its last 26 characters. A room of three or less
        // has no space for the dots and skips the cut.
        const size_t room = width > prompt.label.size() + 1 ? width - prompt.label.size() - 1 : 0;
        if (text.size() > room && room > 3) {
            text = "..." + text.substr(text.size() - (room - 3));
        }
        line.add(prompt.label, ViewStyle::Current).add(text).add("_", ViewStyle::Cursor);
    } else if (!session.notice().empty()) {
        return noticeLines(session.notice(), session.noticeKind(), width);
    } else if (session.playKeys().settings().soloPending) {
        line.add("solo which channel? 1-9", ViewStyle::Current);
    } else if (session.playKeys().settings().page != ViewPage::None) {
        line.add("Esc back  Tab next page  Up Down PgUp PgDn Home End scroll", ViewStyle::Dim);
    } else {
        // The keys a newcomer looks for first, as many as the width has room for.
        line.add(hintsThatFit({"? keys", "F5 song", "F7 from cursor", "F8 stop", "^S save",
                               "^Z undo", "Esc end", "F3 instrument", "F4 orders", "F1 effects",
                               "F6 pattern", "F12 write"},
                              width),
                 ViewStyle::Dim);
    }
    return {line.take()};
}

}  // namespace

std::vector<ViewLine> layoutEditor(EditSession& session, const EditorSound& sound, int width,
                                   int height, PageFit* fit) {
    // A width or height of zero or less is raised to 1 before the cast, where a negative one would
    // become a huge size.
    const size_t w = static_cast<size_t>(std::max(width, 1));
    const int h = std::max(height, 1);
    const ChannelColumns columns = editorColumns(session, width);
    const ViewSettings& settings = session.playKeys().settings();
    // The peaks are set whether or not a play runs, because an auditioned note moves the meters
    // too; only the instruments and the position depend on playing.
    PlaySnapshot play = sound.playing ? sound.play : heldAtCursor(session);
    play.peaks = sound.peaks;
    play.peaksMeasured = sound.peaksMeasured;
    const bool pattern = session.keys().cursor().block.kind == authoring::BlockKind::Pattern;
    // Title, status and orders above the headings; meters and the prompt line (a notice may
    // take more lines) below the grid.
    std::vector<ViewLine> footer = footerLines(session, w);
    // The 4 are title, status, orders and meters. At height 25 with a footer of one line, fixed is
    // 5; the headings may take up to 3, since 25 - 5 - 8 is clamped to that, and with 3 the body
    // gets 17. The clamp comes before the cast, so a small screen can't wrap to a huge count.
    const int fixed = 4 + static_cast<int>(footer.size());
    const unsigned headings =
        pattern ? headingLinesWanted(session.display(), columns,
                                     static_cast<unsigned>(std::clamp(h - fixed - 8, 1, 3)))
                : 1;
    std::vector<ViewLine> lines;
    lines.push_back(titleLine(session, w));
    lines.push_back(statusLine(session, sound, w));
    lines.push_back(orderLine(session, sound, w));
    if (pattern) {
        for (ViewLine& line :
             headingLines(session.display(), play, settings, columns, headings, w)) {
            lines.push_back(std::move(line));
        }
    } else {
        lines.push_back(riffHeading(session, columns, w));
    }
    const int bodyHeight = std::max(h - fixed - static_cast<int>(headings), 1);
    std::vector<ViewLine> body;
    // An open page goes before the instrument panel and the grid, whatever has the focus. Only
    // this branch is given `fit`; otherwise it stays as the caller left it.
    if (settings.page != ViewPage::None) {
        body = shownPage(settings, editorKeyHelp(), bodyHeight, w, fit);
    } else if (session.keys().focus() == EditFocus::Instrument) {
        body = instrumentPanelLines(session, w, bodyHeight);
    } else {
        body = editorGridLines(session, sound, columns, w, bodyHeight);
    }
    for (ViewLine& line : body) {
        lines.push_back(std::move(line));
    }
    lines.push_back(meterLine(play, settings, columns, w));
    for (ViewLine& line : footer) {
        lines.push_back(std::move(line));
    }
    // Makes the result exactly h lines. A body shorter than its room leaves blank lines at the
    // bottom, and on a screen too low for the fixed parts the lowest lines are the ones cut.
    lines.resize(static_cast<size_t>(h));
    return lines;
}
