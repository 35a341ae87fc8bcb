// The editor's keys that do the same wherever the cursor is, the prompts, and what every key
// shares: applying a command, moving the cursor to what it changed.
#include "editing/keys/edit_keys.h"

#include <algorithm>
#include <utility>

#include "authoring/source_syntax.h"
#include "editing/keys/editor_key_codes.h"
#include "editing/text/block_cells.h"

namespace editing {

namespace {

// Both are the upper ends in settingKey, where the lower end is 0.
constexpr int highestOctave = 7;
constexpr int largestStep = 16;

}  // namespace

// Row 1 is the enum's first field, Algorithm; row 0 is no field of its own and gives Algorithm
// too. A row past the panel's end gives its last field.
InstrumentField panelField(int row) {
    return static_cast<InstrumentField>(std::clamp(row, 1, panelRows - 1) - 1);
}

EditKeys::EditKeys(TuneDocument& document) : document_(document) {
    goToOrder(0);
}

// Marks a position, the last one if `position` is past the end, and shows its pattern. It also
// drops the selection and a number half typed in the order list, since both belonged to the place
// left behind.
void EditKeys::goToOrder(size_t position) {
    const std::vector<OrderWord>& orders = document_.outline().orderEntries();
    order_ = orders.empty() ? 0 : std::min(position, orders.size() - 1);
    orderDigits_.clear();
    // A jump (0x80 and up) or an entry that did not read (below 0) names no pattern, so the grid
    // keeps the block it shows.
    if (!orders.empty() && orders[order_].value >= 0 && orders[order_].value < 0x80) {
        cursor_.block = {authoring::BlockKind::Pattern, static_cast<uint8_t>(orders[order_].value)};
    } else if (orders.empty()) {
        cursor_.block = {authoring::BlockKind::Pattern, 0};
    }
    anchor_.reset();
    clampCursor();
}

// The block is set before the clamp, which measures the row and column against it. The cursor's
// field and digit and the selection's anchor are left as they were.
void EditKeys::moveTo(const CellPlace& place) {
    cursor_.block = place.block;
    cursor_.row = place.row;
    cursor_.column = place.column;
    clampCursor();
}

// Needs a block of at least one row and one column: a count of 0 would turn into a limit of 255
// and hold nothing back.
void EditKeys::clampCursor() {
    const uint8_t rows = blockRows(document_.outline(), cursor_.block);
    const uint8_t columns = blockColumns(cursor_.block);
    cursor_.row = std::min<uint8_t>(cursor_.row, static_cast<uint8_t>(rows - 1));
    cursor_.column = std::min<uint8_t>(cursor_.column, static_cast<uint8_t>(columns - 1));
}

std::optional<CellArea> EditKeys::selection() const {
    // An anchor in another block selects nothing here, but it is not forgotten: the selection is
    // there again when the cursor returns to that block.
    if (!anchor_ || anchor_->block != cursor_.block) {
        return std::nullopt;
    }
    CellArea area;
    area.block = cursor_.block;
    // The anchor may be on either side of the cursor, so the ends are sorted: an anchor at row 12
    // and the cursor at row 4 select rows 4..12, both included.
    area.firstRow = std::min(anchor_->row, cursor_.row);
    area.lastRow = std::max(anchor_->row, cursor_.row);
    area.firstColumn = std::min(anchor_->column, cursor_.column);
    area.lastColumn = std::max(anchor_->column, cursor_.column);
    return area;
}

CellArea EditKeys::areaOrCell() const {
    const auto selected = selection();
    if (selected) {
        return *selected;
    }
    return {cursor_.block, cursor_.row, cursor_.row, cursor_.column, cursor_.column};
}

// The player channel a note typed at the cursor sounds on.
uint8_t EditKeys::columnChannel() const {
    switch (cursor_.block.kind) {
        case authoring::BlockKind::Pattern:
            return cursor_.column;
        case authoring::BlockKind::ChannelRiff:
            // Channels 1..9 become 0..8. Adding 8 and taking the rest by 9 is a step down by one
            // that cannot go below 0: channel 1 gives 9 % 9 = 0, channel 9 gives 17 % 9 = 8.
            return static_cast<uint8_t>(((cursor_.block.number & 15) + 8) % 9);
        case authoring::BlockKind::InstrumentRiff:
            break;
    }
    return 0;
}

// Runs a command as a step of its own in the history and puts a refusal's reason before a remark
// in the notice. The order mark is settled afterwards even when nothing changed.
EditKeyResult EditKeys::apply(const EditCommand& command) {
    EditKeyResult result;
    const EditOutcome outcome = document_.apply(command);
    result.changed = outcome.changed;
    result.notice = outcome.refusal ? outcome.refusal.reason : outcome.remark;
    keepOrderWithGrid();
    return result;
}

EditKeyResult EditKeys::undo(bool again) {
    EditKeyResult result;
    std::optional<CellPlace> place;
    const bool done = again ? document_.redo(&place) : document_.undo(&place);
    result.changed = done;
    if (!done) {
        result.notice = again ? "nothing to redo" : "nothing to undo";
    } else if (place) {
        // Before keepOrderWithGrid, so that the mark is matched to the pattern the cursor went
        // back to and not to the one it left.
        moveTo(*place);
    }
    keepOrderWithGrid();
    return result;
}

// After the text changed under the editor (a command, an undo that takes the cursor to what it
// changed back): the order list marks a position that plays the pattern the grid shows, the one
// nearest to the mark; when none plays it (a new pattern undone, its position gone), the grid
// shows the pattern of the position marked, the cursor on the same row and channel.
void EditKeys::keepOrderWithGrid() {
    const std::vector<OrderWord>& orders = document_.outline().orderEntries();
    // The command or undo may have shortened the list, so the old mark is brought inside it before
    // anything is looked up by it.
    order_ = orders.empty() ? 0 : std::min(order_, orders.size() - 1);
    // With no list, with a riff in the grid or with the mark already right, there is nothing to
    // match, and just the cursor is held inside its block.
    if (orders.empty() || cursor_.block.kind != authoring::BlockKind::Pattern ||
        orders[order_].value == cursor_.block.number) {
        clampCursor();
        return;
    }
    size_t nearest = orders.size();
    for (size_t i = 0; i < orders.size(); ++i) {
        // Positions are unsigned, so the smaller is taken from the larger. orders.size() stands
        // for none found yet. A tie goes to the earlier position: from a mark at 4, equal entries
        // at 2 and 6 give 2.
        const size_t distance = i > order_ ? i - order_ : order_ - i;
        const size_t best = nearest > order_ ? nearest - order_ : order_ - nearest;
        if (orders[i].value == cursor_.block.number &&
            (nearest == orders.size() || distance < best)) {
            nearest = i;
        }
    }
    if (nearest < orders.size()) {
        order_ = nearest;
        orderDigits_.clear();
        clampCursor();
        return;
    }
    const GridCursor kept = cursor_;
    // If the marked entry is a jump, goToOrder leaves the block alone, and the grid goes on
    // showing a pattern that no position plays.
    goToOrder(order_);
    cursor_.row = kept.row;
    cursor_.column = kept.column;
    cursor_.field = kept.field;
    cursor_.digit = kept.digit;
    clampCursor();
}

// Sets every part of the prompt, so nothing of an earlier one is left. While its kind is not None,
// press sends each key to promptKey.
void EditKeys::ask(PromptKind kind, std::string label, std::string text, size_t line) {
    prompt_.kind = kind;
    prompt_.label = std::move(label);
    prompt_.text = std::move(text);
    prompt_.line = line;
}

// Quits at once when the text equals what was saved. Otherwise no request is made yet; it comes
// from promptKey with the answer.
EditKeyResult EditKeys::requestQuit() {
    EditKeyResult result;
    if (!document_.modified()) {
        result.request = EditRequest::Quit;
        return result;
    }
    ask(PromptKind::Quit,
        "unsaved changes: s save and quit, d drop them and quit, any other key: back",
        std::string());
    return result;
}

void EditKeys::askSaveAs() {
    ask(PromptKind::SaveAs, "save as: ", document_.fileName());
}

std::string besideSource(const std::string& source, const std::string& extension) {
    const size_t slash = source.rfind('/');
    const size_t dot = source.rfind('.');
    // A dot counts as an extension if it is in the last part of the path and not that part's first
    // character: "songs/a.src" gives "songs/a.wav", but "my.dir/tune" gives "my.dir/tune.wav" and
    // "songs/.tune" gives "songs/.tune.wav".
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? source.substr(0, dot) : source) + extension;
}

// Without a file name there is nothing to name the output after, so no prompt opens; commonKey has
// put the reason in its notice by then.
void EditKeys::askWrite() {
    if (document_.fileName().empty()) {
        return;
    }
    const std::string name = besideSource(document_.fileName(), "");
    const size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (downloads_) {
        ask(PromptKind::Write,
            "download: w " + base + ".wav, v " + base + ".vgm (any other key: back)",
            std::string());
        return;
    }
    ask(PromptKind::Write,
        "write beside the source: w " + base + ".wav, f " + base + ".flac, v " + base +
            ".vgm (any other key: back)",
        std::string());
}

void EditKeys::askBankFile() {
    ask(PromptKind::BankFile, "bank file: ", std::string());
}

// The answer's meaning is the host's affair: promptKey hands back whatever key comes next as an
// Answer request.
void EditKeys::askChoice(std::string label) {
    ask(PromptKind::Choice, std::move(label), std::string());
}

// The order decides who gets a key. An open prompt takes every key, even Ctrl-Q and those with
// Alt; then Alt keys go back untaken for the host; then come the keys shared by all places, and
// last those of the place in focus.
EditKeyResult EditKeys::press(int key) {
    if (prompt_.kind != PromptKind::None) {
        return promptKey(key);
    }
    if ((key & keys::alt) != 0) {
        EditKeyResult passed;
        passed.taken = false;
        return passed;
    }
    EditKeyResult common = commonKey(key);
    if (common.taken) {
        return common;
    }
    switch (focus_) {
        case EditFocus::Grid:
            return gridKey(key);
        case EditFocus::Orders:
            return orderKey(key);
        case EditFocus::Instrument:
            return instrumentKey(key);
    }
    return common;
}

// The line a writer most likely wants to edit as text: the build's fault, else the cursor's row.
size_t EditKeys::lineToEdit() {
    const authoring::BuildResult& built = document_.build();
    if (built.refusal && built.refusal.line > 0) {
        return static_cast<size_t>(built.refusal.line);
    }
    const Section* section = document_.outline().block(cursor_.block.kind, cursor_.block.number);
    if (section == nullptr) {
        return 1;
    }
    const RowLine* row = section->rowLine(cursor_.row);
    return (row != nullptr ? row->line : section->headerLine) + 1;
}

EditKeyResult EditKeys::commonKey(int key) {
    EditKeyResult result;
    switch (key) {
        case keys::function(2):
            focus_ = EditFocus::Grid;
            return result;
        case keys::function(3):
            focus_ = EditFocus::Instrument;
            return result;
        case keys::function(4):
            focus_ = EditFocus::Orders;
            return result;
        case keys::function(5):
            result.request = EditRequest::PlaySong;
            return result;
        case keys::function(6):
            result.request = EditRequest::PlayPattern;
            return result;
        case keys::function(7):
            result.request = EditRequest::PlayFromCursor;
            return result;
        case keys::function(8):
            result.request = EditRequest::Stop;
            return result;
        case keys::ctrl('z'):
            return undo(false);
        case keys::ctrl('y'):
            return undo(true);
        case keys::ctrl('s'):
            result.request = EditRequest::Save;
            return result;
        case keys::ctrl('g'):
            askSaveAs();
            return result;
        case keys::ctrl('q'):
            return requestQuit();
        case keys::ctrl('l'):
            askLineEdit();
            return result;
        case keys::function(9):
            // A host with a keyboard open takes F9 before the editor does.
            result.notice = "F9 turns a MIDI keyboard's recording off and on: no keyboard is open";
            return result;
        case keys::function(12):
            // The notice and the prompt exclude each other: askWrite opens nothing in just this
            // case.
            if (document_.fileName().empty()) {
                result.notice = downloads_
                                    ? "a new tune has no name yet: save it (Ctrl-G), and F12 "
                                      "downloads it by that name"
                                    : "a new tune has no name yet: save it (Ctrl-G), and F12 "
                                      "writes beside it";
            }
            askWrite();
            return result;
        default:
            // settingKey has the last word here: a key it does not know comes back with taken
            // false, and press then offers it to the place in focus.
            return settingKey(key);
    }
}

void EditKeys::askLineEdit() {
    const size_t line = lineToEdit();
    const OutlineLine& at = document_.outline().lines()[line - 1];
    // The prompt keeps the line's number along with its text, so Enter replaces this line even
    // though the cursor or the fault could by then give another.
    ask(PromptKind::EditLine, "line " + std::to_string(line) + ": ",
        document_.text().substr(at.start, at.end - at.start), line);
}

// The octave, the edit step and the instrument a typed note takes.
EditKeyResult EditKeys::settingKey(int key) {
    EditKeyResult result;
    switch (key) {
        case '/':
        case '*':
            settings_.octave =
                std::clamp(settings_.octave + (key == '*' ? 1 : -1), 0, highestOctave);
            return result;
        case '{':
        case '}':
            settings_.step = std::clamp(settings_.step + (key == '}' ? 1 : -1), 0, largestStep);
            return result;
        case '<':
        case '>':
            // Held to 1..7F, the numbers an instrument can have. Digits half typed in the panel
            // are dropped, since they were meant for the instrument shown before.
            settings_.instrument = static_cast<uint8_t>(
                std::clamp(settings_.instrument + (key == '>' ? 1 : -1), 1, 0x7F));
            panelDigits_.clear();
            return result;
        default:
            result.taken = false;
            return result;
    }
}

EditKeyResult EditKeys::promptKey(int key) {
    EditKeyResult result;
    // Quit, Write and Choice close on the first key, whichever it is; the kinds below them collect
    // a line of text until Enter or Escape.
    if (prompt_.kind == PromptKind::Quit) {
        prompt_ = Prompt();
        result.request = key == 's' || key == 'S'   ? EditRequest::SaveAndQuit
                         : key == 'd' || key == 'D' ? EditRequest::Quit
                                                    : EditRequest::None;
        return result;
    }
    if (prompt_.kind == PromptKind::Write) {
        prompt_ = Prompt();
        const struct {
            int key;
            EditRequest request;
            const char* extension;
        } writes[] = {{'w', EditRequest::WriteWav, ".wav"},
                      {'f', EditRequest::WriteFlac, ".flac"},
                      {'v', EditRequest::WriteVgm, ".vgm"}};
        for (const auto& write : writes) {
            // The second test is the capital of the same letter: 'w' - 'a' + 'A' is 'W'. A key
            // that matches no entry leaves the request empty, which is the way back.
            if (key == write.key || key == write.key - 'a' + 'A') {
                result.request = write.request;
                result.fileName = besideSource(document_.fileName(), write.extension);
            }
        }
        // The download prompt does not offer 'f', but the table above still matches it, so it is
        // turned into a notice here. The notice is built from the file name, which is why the name
        // is cleared after it.
        if (downloads_ && result.request == EditRequest::WriteFlac) {
            result.request = EditRequest::None;
            result.notice = "the page makes no FLAC (w: " + besideSource(result.fileName, ".wav") +
                            "); fmtune edit's F12 and fmtune render write FLAC";
            result.fileName.clear();
        }
        return result;
    }
    if (prompt_.kind == PromptKind::Choice) {
        prompt_ = Prompt();
        result.request = EditRequest::Answer;
        result.answer = key;
        return result;
    }
    if (key == keys::escape) {
        prompt_ = Prompt();
    } else if (key == keys::enter || key == '\r') {
        return finishPrompt();
    } else if (key == keys::backspace) {
        if (!prompt_.text.empty()) {
            prompt_.text.pop_back();
        }
    } else if (key >= 0x20 && key < 0x7F) {
        prompt_.text += static_cast<char>(key);
    }
    return result;
}

EditKeyResult EditKeys::finishPrompt() {
    // The prompt is copied and closed before the answer is looked at, so a refused answer shows
    // its notice and does not leave the prompt open.
    const Prompt asked = prompt_;
    prompt_ = Prompt();
    EditKeyResult result;
    switch (asked.kind) {
        case PromptKind::EditLine:
            return apply(ReplaceLine{asked.line, asked.text});
        case PromptKind::Rename:
            return apply(RenameInstrument{settings_.instrument, asked.text});
        case PromptKind::SaveAs:
            if (asked.text.empty()) {
                result.notice = "no file name: nothing saved";
                return result;
            }
            result.request = EditRequest::SaveAs;
            result.fileName = asked.text;
            return result;
        case PromptKind::PatternRows: {
            const auto rows = authoring::syntax::parseDecimal(asked.text, fullBlockRows);
            // The parser was given just the upper limit, so 0 has to be refused here.
            if (!rows || *rows == 0) {
                result.notice = "a pattern has 1..64 rows";
                return result;
            }
            // Takes the block's number as a pattern's, so the prompt must have been opened with a
            // pattern in the grid.
            return apply(SetPatternRows{cursor_.block.number, static_cast<uint8_t>(*rows)});
        }
        case PromptKind::Riff:
            return openRiff(asked.text);
        case PromptKind::BankFile:
            if (asked.text.empty()) {
                result.notice = "no file name: no bank opened";
                return result;
            }
            result.request = EditRequest::OpenBank;
            result.fileName = asked.text;
            return result;
        // promptKey settles Quit, Choice and Write on a single key, and None is no open prompt, so
        // Enter brings none of them here.
        case PromptKind::None:
        case PromptKind::Quit:
        case PromptKind::Choice:
        case PromptKind::Write:
            break;
    }
    return result;
}

// "R C": riff R of channel C in the grid, written first when it is not.
EditKeyResult EditKeys::openRiff(const std::string& text) {
    EditKeyResult result;
    const size_t space = text.find(' ');
    // For "1 7" the space is at 1, which gives riff 1 and channel 7. Without a space the whole
    // text is read as the number, and the missing channel refuses it.
    const auto number = authoring::syntax::parseDecimal(text.substr(0, space), 9);
    const auto channel = space == std::string::npos
                             ? std::nullopt
                             : authoring::syntax::parseDecimal(text.substr(space + 1), 9);
    if (!number || !channel || *channel == 0) {
        result.notice = "a riff is given as its number 0..9 and its channel 1..9, like 1 7";
        return result;
    }
    // Riff 1 on channel 7 is 1 << 4 | 7 = 0x17, the identity AddRiff and the outline use.
    const BlockRef riff{authoring::BlockKind::ChannelRiff,
                        static_cast<uint8_t>(*number << 4 | *channel)};
    if (document_.outline().block(riff.kind, riff.number) == nullptr) {
        result = apply(AddRiff{riff.number});
    }
    // After the riff is written, because moveTo holds the cursor inside the block as the outline
    // has it now.
    moveTo({riff, 0, 0});
    focus_ = EditFocus::Grid;
    return result;
}

}  // namespace editing
