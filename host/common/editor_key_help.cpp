#include "host/common/editor_key_help.h"

const std::vector<KeyHelp>& editorKeyHelp() {
    static const std::vector<KeyHelp> help = {
        {"The grid (F2)", ""},
        {"arrows", "move; left and right through the note, instrument and command digits"},
        {"Tab Shift-Tab", "next / previous channel"},
        {"PgUp PgDn Home End", "16 rows up / down, first / last row"},
        {"Shift + a move", "select a block (Ctrl-B: select with plain moves, again to stop)"},
        {"z s x d c v g b h n j m", "notes from C of the octave set (the note field)"},
        {"q 2 w 3 e r 5 t 6 y 7 u", "notes from C an octave up, on to i 9 o 0 p"},
        {"1 `", "key off"},
        {"0-9 a-f", "hex digits in the instrument and command fields"},
        {".", "clear the field under the cursor"},
        {"Delete", "clear the cell, or the block"},
        {"Insert Backspace", "insert a row / delete the row, in the channel or the block's"},
        {"Ctrl-C Ctrl-X Ctrl-V", "copy, cut, paste the block (or the cell)"},
        {"Ctrl-E Ctrl-D", "transpose up / down a semitone"},
        {"Ctrl-R Ctrl-F", "transpose up / down an octave"},
        {"Ctrl-K", "give the block the instrument set"},
        {"Ctrl-A Ctrl-O", "a new pattern / a copy of this one, after this order position"},
        {"Ctrl-P", "the pattern's length in rows"},
        {"Everywhere", ""},
        {"/ *", "octave down / up"},
        {"{ }", "edit step down / up (rows the cursor moves after an entry)"},
        {"< >", "instrument set: previous / next"},
        {"F2 F3 F4", "the grid, the instrument panel, the order list"},
        {"F5 F6 F7 F8", "play the song, loop the pattern, play from the cursor, stop"},
        {"space", "pause / resume; with nothing playing, play from the cursor"},
        {"Ctrl-Z Ctrl-Y", "undo, redo (no limit)"},
        {"Ctrl-S Ctrl-G", "save, save as (give a name); on the page: download the source"},
        {"F9", "write the tune beside its source: w NAME.wav, f NAME.flac, v NAME.vgm"},
        {"Ctrl-L", "edit a line as text: the first fault's, else the cursor's row"},
        {"? F1",
         "this list, the effect reference (the command under the cursor is described "
         "on the status line)"},
        {"Ctrl-Q Esc",
         "end (asks first when there are changes not saved); on the page, Esc "
         "goes back to the player"},
        {"Alt + a key of play",
         "what it does in fmtune play: Alt-1..9 mute, Alt-0 all, Alt-s and "
         "a digit solo, Alt-Left Alt-Right order position (Shift-1..9, "
         "+ -, [ ] and l work without Alt too)"},
        {"The order list (F4)", ""},
        {"Left Right Home End", "order position; the grid shows its pattern"},
        {"Up Down, 0-9", "the pattern it plays"},
        {"Insert Delete", "add a position after this one / remove it"},
        {"n c, Ctrl-A Ctrl-O", "a new pattern / a copy of this one after this position"},
        {"r", "a riff, by its number and channel, into the grid"},
        {"Enter Esc", "back to the grid"},
        {"The instrument panel (F3)", ""},
        {"Up Down, Left Right", "field, operator"},
        {"0-9, PgUp PgDn",
         "type a value, step it up / down; a level is shown louder up, the "
         "chip's attenuation beside it"},
        {"Enter", "rename (on the name), switch a flag"},
        {"letters of the note rows", "hear the instrument; a changed field is heard again"},
        {"Ctrl-A Ctrl-O Ctrl-X", "a new instrument, a copy of this one, delete it"},
        {"Ctrl-B",
         "open an instrument bank (docs/banks.md): Up Down choose, note keys hear, "
         "Enter takes it as this instrument, Ctrl-A as a new one, Esc back"},
        {"Esc", "back to the grid"},
        {"A line of text (a name, Ctrl-L)", ""},
        {"keys, Backspace", "type, take back the last character"},
        {"Enter Esc", "take it, drop it"},
        {"Questions", ""},
        {"s d", "changes not saved: save and end, drop them and end (any other key: back)"},
        {"o",
         "a file to save or write is there already, or the source changed on disk: write "
         "over it (any other key: back)"},
        {"r e",
         "the source changed on disk: reload it (Ctrl-Z brings back what it replaced), "
         "save it elsewhere"},
        {"r d q", "at the start, an edit a killed editor left: take it, drop it, end"},
        {"This list and the other pages", ""},
        {"Up Down PgUp PgDn", "scroll"},
        {"Home End", "the first, the last lines"},
        {"Tab", "the next page: the keys, the effects, and back"},
        {"Esc ?", "back to the grid"},
        {"On the page", ""},
        {"F2", "the editor's keys, from the player"},
        {"Esc", "the player's keys; the edit stays as it is, kept in the browser"},
    };
    return help;
}

std::vector<std::string> editorKeyHelpLines(size_t width) {
    std::vector<std::string> lines;
    for (PageLine& line : tableLines(editorKeyHelp(), width)) {
        lines.push_back(std::move(line.text));
    }
    return lines;
}
