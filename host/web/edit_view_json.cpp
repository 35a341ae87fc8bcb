/*
 * Writes an editing session and the two help lists as JSON, by joining strings rather than through
 * a JSON library. The helpers for the status, the block and the panel lines return whole JSON
 * values; those for the settings, orders and cursor return bare members without outer braces.
 * editViewJson joins them and supplies the commas between and the braces around them, so a helper
 * that changes from one form to the other breaks the whole object. Text from the session or the
 * help lists passes through quoted; only fixed words, such as style and page names, are put
 * between quotes directly. Nothing is kept from one call to the next.
 */
#include "host/web/edit_view_json.h"

#include <cstdio>

#include "editing/commands/instrument_values.h"
#include "editing/text/block_cells.h"
#include "host/common/editor_key_help.h"
#include "host/common/editor_view.h"
#include "playback/view/command_reference.h"
#include "playback/view/notation.h"
#include "playback/view/view_line_builder.h"

namespace {

using namespace editing;

// Returns the text with its surrounding quotes, so callers add none. Bytes from 0x80 up are copied
// unchanged, which keeps UTF-8 whole but leaves it to the caller to pass valid UTF-8.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte would be negative and pass the test for control
        // characters below; unsigned keeps it out.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The page shown in the grid's place, as the page's JavaScript names it.
const char* pageName(ViewPage page) {
    switch (page) {
        case ViewPage::Keys:
            return "keys";
        case ViewPage::Effects:
            return "effects";
        case ViewPage::Messages:
            return "messages";
        case ViewPage::None:
            break;
    }
    // Reached for None and for a value outside the enum alike.
    return "none";
}

// The style's numeric value is the index, so the table must keep the order of ViewStyle. A style
// added there without a name here shows as "plain" rather than reading past the end.
const char* styleName(ViewStyle style) {
    static const char* const names[] = {
        "plain",      "title",     "heading",    "playing", "muted",  "dim",
        "meter-low",  "meter-mid", "meter-high", "current", "error",  "note",
        "instrument", "command",   "beat",       "notice",  "cursor", "selected"};
    const auto at = static_cast<size_t>(style);
    return at < sizeof names / sizeof names[0] ? names[at] : "plain";
}

// Each span becomes a three-item array of start, length and style name, as in
// {"text":"abc","spans":[[0,2,"title"]]}.
std::string linesJson(const std::vector<ViewLine>& lines) {
    std::string out = "[";
    for (size_t i = 0; i < lines.size(); ++i) {
        // The std::string is needed: without it two character pointers would be added, which does
        // not compile.
        out += (i == 0 ? "" : ",") + std::string("{\"text\":") + quoted(lines[i].text) +
               ",\"spans\":[";
        for (size_t s = 0; s < lines[i].spans.size(); ++s) {
            const ViewSpan& span = lines[i].spans[s];
            out += (s == 0 ? "" : ",") + std::string("[") + std::to_string(span.start) + "," +
                   std::to_string(span.length) + ",\"" + styleName(span.style) + "\"]";
        }
        out += "]}";
    }
    return out + "]";
}

// A refusal hides the warnings and alone sets `error`. Otherwise the text is "builds", or with two
// warnings "builds, 2 warnings, first: " and the first one's text.
std::string statusJson(EditSession& session) {
    const authoring::BuildResult& built = session.document().build();
    const std::string text =
        built.refusal ? viewText(built.refusal.reason, 400)
        : built.warnings.empty()
            ? std::string("builds")
            : "builds, " + std::to_string(built.warnings.size()) +
                  " warnings, first: " + viewText(built.warnings.front().text, 300);
    return "{\"text\":" + quoted(text) + ",\"error\":" + (built.refusal ? "true" : "false") + "}";
}

std::string blockJson(EditSession& session) {
    const GridCursor& cursor = session.keys().cursor();
    const SourceOutline& outline = session.document().outline();
    const unsigned rows = blockRows(outline, cursor.block);
    const unsigned columns = blockColumns(cursor.block);
    const char* kind = cursor.block.kind == authoring::BlockKind::Pattern       ? "pattern"
                       : cursor.block.kind == authoring::BlockKind::ChannelRiff ? "riff"
                                                                                : "instrument riff";
    std::string out = "{\"name\":" + quoted(blockName(cursor.block)) + ",\"kind\":\"" + kind +
                      "\",\"number\":" + std::to_string(cursor.block.number) + ",\"rows\":[";
    // Gathered in the same pass as the cells, as row and column pairs that index `rows`: bad cells
    // at row 3, column 1 and row 4, column 0 give [3,1],[4,0].
    std::string faulty;
    for (unsigned r = 0; r < rows; ++r) {
        out += (r == 0 ? "[" : ",[");
        for (unsigned c = 0; c < columns; ++c) {
            const CellRead read = readCell(outline, session.document().text(), cursor.block,
                                           static_cast<uint8_t>(r), static_cast<uint8_t>(c));
            // A cell that cannot be read shows its raw source text, so the grid keeps its shape.
            out += (c == 0 ? "" : ",") + quoted(read.readable ? shownCell(read.value)
                                                              : viewText(read.raw, cellWidth - 1));
            if (!read.readable) {
                faulty += (faulty.empty() ? "[" : ",[") + std::to_string(r) + "," +
                          std::to_string(c) + "]";
            }
        }
        out += "]";
    }
    return out + "],\"faulty\":[" + faulty + "]}";
}

std::string cursorJson(EditSession& session) {
    const EditKeys& keys = session.keys();
    const GridCursor& cursor = keys.cursor();
    // The field goes out as its enum number, so reordering that enum changes what the page
    // receives.
    std::string out = "\"cursor\":{\"row\":" + std::to_string(cursor.row) +
                      ",\"column\":" + std::to_string(cursor.column) +
                      ",\"field\":" + std::to_string(static_cast<int>(cursor.field)) +
                      ",\"digit\":" + std::to_string(cursor.digit) + "},\"selection\":";
    if (const auto area = keys.selection()) {
        out += "{\"firstRow\":" + std::to_string(area->firstRow) +
               ",\"lastRow\":" + std::to_string(area->lastRow) +
               ",\"firstColumn\":" + std::to_string(area->firstColumn) +
               ",\"lastColumn\":" + std::to_string(area->lastColumn) + "}";
    } else {
        out += "null";
    }
    const Prompt& prompt = keys.prompt();
    out += ",\"prompt\":";
    out += prompt.kind == PromptKind::None
               ? std::string("null")
               : "{\"label\":" + quoted(prompt.label) +
                     ",\"text\":" + quoted(viewText(prompt.text, 400)) + "}";
    return out;
}

std::string ordersJson(EditSession& session) {
    std::string out = "\"orders\":[";
    const std::vector<OrderWord>& orders = session.document().outline().orderEntries();
    for (size_t i = 0; i < orders.size(); ++i) {
        // Held as an int so that a negative entry is caught before the cast; -1 cast to uint8_t
        // would be 255 and be spelt like a real entry.
        const int value = orders[i].value;
        out += (i == 0 ? "" : ",") +
               quoted(value < 0 ? std::string("??") : orderEntryText(static_cast<uint8_t>(value)));
    }
    return out + "],\"order\":" + std::to_string(session.keys().orderPosition());
}

std::string settingsJson(EditSession& session) {
    const EditSettings& settings = session.keys().settings();
    const ViewSettings& play = session.playKeys().settings();
    // An instrument without a name is labelled by its number alone; with one, the label reads like
    // "0E Soft flute".
    const auto name = session.display().instrumentNames.find(settings.instrument);
    const std::string label =
        instrumentText(settings.instrument) +
        (name != session.display().instrumentNames.end() ? " " + name->second : "");
    return "\"octave\":" + std::to_string(settings.octave) +
           ",\"step\":" + std::to_string(settings.step) + ",\"instrument\":" + quoted(label) +
           ",\"play\":{\"audible\":" + std::to_string(play.audible) +
           ",\"paused\":" + (play.paused ? "true" : "false") +
           ",\"volume\":" + std::to_string(play.volumePercent) +
           ",\"keepLooping\":" + (play.keepLooping ? "true" : "false") +
           ",\"showKeys\":" + (play.showKeys ? "true" : "false") + ",\"page\":\"" +
           pageName(play.page) + "\"" + ",\"beatRows\":" + std::to_string(play.beatRows) + "}";
}

}  // namespace

std::string editViewJson(EditSession& session) {
    // Read once, so that the focus named and the panel's lines agree.
    const EditFocus focus = session.keys().focus();
    // C++ leaves open the order in which the calls in this expression run, so no helper may count
    // on another having run first.
    std::string out =
        "{\"name\":" + quoted(viewText(session.document().fileName())) +
        ",\"modified\":" + (session.document().modified() ? "true" : "false") +
        ",\"status\":" + statusJson(session) + "," + settingsJson(session) + ",\"focus\":\"" +
        (focus == EditFocus::Grid     ? "grid"
         : focus == EditFocus::Orders ? "orders"
                                      : "instrument") +
        "\"," + ordersJson(session) + ",\"block\":" + blockJson(session) + "," +
        cursorJson(session) + ",\"notice\":" + quoted(viewText(session.notice(), 400)) +
        ",\"noticeError\":" + (session.noticeKind() == NoticeKind::Error ? "true" : "false");
    // Only whether there is a bank is told, not what it holds.
    out += ",\"bank\":" + std::string(session.bank() != nullptr ? "true" : "false");
    // The panel's lines are built only while it has the focus; otherwise the member is an empty
    // array, never missing.
    out += ",\"panel\":" + (focus == EditFocus::Instrument
                                ? linesJson(instrumentPanelLines(session, 100, 24))
                                : std::string("[]"));
    return out + "}";
}

std::string effectReferenceJson() {
    std::string out = "{\"intro\":" + quoted(commandReferenceIntro()) + ",\"rows\":[";
    char keys[8];
    for (const CommandHelp& command : commandReference()) {
        std::snprintf(keys, sizeof keys, "%02XPP", static_cast<unsigned>(command.number));
        // The last character is '[' only before the first row, since each row ends in '}', so this
        // places the commas without a counter. Command 10 gives the keys "0APP".
        out += std::string(out.back() == '[' ? "" : ",") + "{\"keys\":" + quoted(keys) +
               ",\"does\":" + quoted(command.does) + "}";
    }
    return out + "]}";
}

std::string keyHelpJson() {
    std::string out = "[";
    for (const KeyHelp& entry : editorKeyHelp()) {
        // A length of 1 means only the opening bracket is there, so the first entry takes no
        // comma.
        out += (out.size() == 1 ? "" : ",") + std::string("{\"keys\":") + quoted(entry.keys) +
               ",\"does\":" + quoted(entry.does) + "}";
    }
    return out + "]";
}
