// The editor's keys, one map for the terminal and the page: a key comes in, the document gets a
// command, the cursor moves, and the host gets what only it can do (sound a note, play, save,
// quit). Three places take keys: the grid of the block being edited, the order list and the
// instrument panel; a line of text can be asked for (a file name, an instrument's name, a line
// of the source). Keys this map does not take are the play keys' (host/common).
#ifndef FMTUNE_EDITING_KEYS_EDIT_KEYS_H
#define FMTUNE_EDITING_KEYS_EDIT_KEYS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "editing/commands/edit_commands.h"
#include "editing/commands/tune_document.h"

namespace editing {

enum class EditFocus : uint8_t { Grid, Orders, Instrument };

struct GridCursor {
    BlockRef block;
    uint8_t row = 0;
    uint8_t column = 0;
    CellField field = CellField::Note;
    uint8_t digit = 0;  // in the instrument (0..1) or command (0..3) field
};

struct EditSettings {
    int octave = 4;          // of the lower row of note keys, 0..7
    int step = 1;            // rows the cursor moves after an entry, 0..16
    uint8_t instrument = 1;  // what a typed note plays
};

// The instrument panel's rows: the name, the voice's fields, then each operator field with one
// column per operator.
constexpr int panelNameRow = 0;
constexpr int panelRows = 21;
InstrumentField panelField(int row);  // rows 1..20

// Quit, Choice and Write are questions a key answers; the others take a line of text.
enum class PromptKind : uint8_t {
    None,
    EditLine,
    Rename,
    SaveAs,
    Riff,
    PatternRows,
    Quit,
    Choice,
    BankFile,
    Write,  // which file F12 writes beside the source (or downloads)
};

struct Prompt {
    PromptKind kind = PromptKind::None;
    std::string label;  // "save as: "
    std::string text;
    size_t line = 0;  // EditLine: the line, from 1
    bool answeredByAKey() const {
        return kind == PromptKind::Quit || kind == PromptKind::Choice || kind == PromptKind::Write;
    }
};

// A note to sound at once on a channel (0..8) with an instrument, as the player would strike it.
struct Audition {
    uint8_t channel = 0;
    uint8_t note = 0;  // note byte
    uint8_t instrument = 0;
};

enum class EditRequest : uint8_t {
    None,
    PlaySong,
    PlayPattern,  // the block's pattern, over and over
    PlayFromCursor,
    Stop,
    Save,
    SaveAs,  // to `fileName`
    Quit,    // nothing unsaved, or the writer chose to drop it
    SaveAndQuit,
    Answer,  // the key that answers the host's question (askChoice), in `answer`
    // An instrument bank to choose instruments from (the panel's Ctrl-B): the file `fileName`,
    // or, without one, a file for the host to ask for (askBankFile) or to pick as it can.
    OpenBank,
    // The tune as it stands written to `fileName` beside its source (F12): rendered as fmtune
    // render renders it, or exported as fmtune export exports it. A host with no folder to
    // write into (the page: setDownloads) hands the same bytes over as a download named so.
    WriteWav,
    WriteFlac,
    WriteVgm,
};

struct EditKeyResult {
    bool taken = true;  // false: the key is not the editor's; the play keys may have it
    bool changed = false;
    std::optional<Audition> audition;
    EditRequest request = EditRequest::None;
    std::string fileName;
    int answer = 0;
    std::string notice;  // why a key did nothing, or what a command remarks
};

// Where F12 writes NAME.wav, NAME.flac or NAME.vgm for source NAME.tune: beside it, the source's
// extension (".tune", or none) replaced.
std::string besideSource(const std::string& source, const std::string& extension);

// The keys that type the grid's notes, by semitone above C of the octave set ("zsx..."): an
// on-screen keyboard types its notes with them.
const std::string& gridNoteKeys();

class EditKeys {
  public:
    explicit EditKeys(TuneDocument& document);

    EditKeyResult press(int key);

    EditFocus focus() const { return focus_; }
    const GridCursor& cursor() const { return cursor_; }
    const EditSettings& settings() const { return settings_; }
    const Prompt& prompt() const { return prompt_; }
    // The block of cells selected, when there is one.
    std::optional<CellArea> selection() const;
    bool marking() const { return marking_; }
    size_t orderPosition() const { return order_; }
    int panelRow() const { return panelRow_; }
    uint8_t panelOperator() const { return panelOperator_; }

    // What Esc and the play keys' "end" come to in the editor: an end, or a question first when
    // the text has changes not saved.
    EditKeyResult requestQuit();
    // Asks for a file name; the answer comes back as a SaveAs request.
    void askSaveAs();
    // Asks for a bank file's name; the answer comes back as an OpenBank request.
    void askBankFile();
    // The note a piano key of the instrument panel sounds, with `instrument`, as the panel
    // sounds its own; none for a key that is not one.
    std::optional<Audition> panelNote(int key, uint8_t instrument) const;
    // A question only the host can ask (a file changed on disk, a name taken): the label lists
    // the answers, and whatever key comes next comes back as an Answer request.
    void askChoice(std::string label);

    // F12's files are downloads, not files beside the source (the page, which has no folder to
    // write into and no FLAC encoder): its question offers NAME.wav and NAME.vgm, and f says
    // where FLAC comes from.
    void setDownloads(bool downloads) { downloads_ = downloads; }

    // The instrument set: what typed notes play and the panel shows.
    void setInstrument(uint8_t number) { settings_.instrument = number; }

    // The grid shows the pattern at this order position.
    void goToOrder(size_t position);
    // How the note `semitone` above C of the octave set would sound if typed now (on the
    // cursor's channel, with the instrument set), entering nothing: an on-screen keyboard's
    // audition. None outside the notes a cell can hold.
    std::optional<Audition> auditionOf(int semitone) const;
    // After an undo elsewhere, or a click: the cursor to a cell.
    void moveTo(const CellPlace& place);

    // A note played on a keyboard (a MIDI one) rather than typed, by pitch (C#0 1 .. C-8 96):
    // with `enter`, on the grid it goes into the note field of the cursor's cell with the
    // instrument set and the cursor moves on by the edit step, as a typed note does, whichever
    // field the cursor is in, and `volume` (1..64, 0 for none) puts the volume command in the
    // cell with it, all one command. Without `enter`, or away from the grid or with a prompt
    // open, it is only heard, on the channel the cursor is on.
    EditKeyResult playPitch(int pitch, bool enter, uint8_t volume = 0);
    // The player channel the cursor's column plays on.
    uint8_t cursorChannel() const { return columnChannel(); }

  private:
    EditKeyResult gridKey(int key);
    EditKeyResult orderKey(int key);
    EditKeyResult instrumentKey(int key);
    EditKeyResult promptKey(int key);
    EditKeyResult commonKey(int key);
    EditKeyResult settingKey(int key);
    void askLineEdit();
    void askWrite();
    void copy(const CellArea& area);
    EditKeyResult typeOrderDigit(int digit);
    EditKeyResult makeInstrument(bool clone);
    EditKeyResult noteKey(int key);
    EditKeyResult digitKey(int value);
    EditKeyResult blockKey(int key);
    bool moveKey(int key);
    void moveRows(int rows);
    void moveField(int by);
    void clampCursor();
    void keepOrderWithGrid();
    EditKeyResult apply(const EditCommand& command);
    EditKeyResult undo(bool again);
    void ask(PromptKind kind, std::string label, std::string text, size_t line = 0);
    EditKeyResult finishPrompt();
    EditKeyResult openRiff(const std::string& text);
    size_t lineToEdit();
    EditKeyResult newPattern(bool clone);
    EditKeyResult setPanelValue(unsigned value, bool joinLast);
    CellArea areaOrCell() const;
    uint8_t columnChannel() const;

    TuneDocument& document_;
    EditFocus focus_ = EditFocus::Grid;
    GridCursor cursor_;
    EditSettings settings_;
    Prompt prompt_;
    bool downloads_ = false;
    std::optional<CellPlace> anchor_;  // a selection's other corner
    bool marking_ = false;
    CellClip clip_;
    size_t order_ = 0;
    std::string orderDigits_;
    int panelRow_ = 0;
    uint8_t panelOperator_ = 1;
    std::string panelDigits_;
    std::optional<Audition> lastAudition_;
};

}  // namespace editing

#endif
