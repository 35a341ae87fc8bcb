/*
 * Keeps the table of the editor's keys and turns it into lines of text. The order of the table is
 * the order of display: a heading, then the rows that belong to it, up to the next heading. One
 * function hands out the table itself, which the editor's screen passes to its help page, and the
 * other formats the same rows as plain strings. Both read one table, so a row added or reworded
 * here changes both outputs.
 */
#include "host/common/editor_key_help.h"

#include <algorithm>

// The table is built on the first call and kept for the life of the program, so the reference
// stays valid and callers share one copy. A row with words but no keys continues the row above it,
// so the two must stay together: "Alt + a key of play" and the two rows after it read as one
// entry.
const std::vector<KeyHelp>& editorKeyHelp() {
    static const std::vector<KeyHelp> help = {
        {"The grid", ""},
        {"arrows", "move; left and right through note, instrument and command digits"},
        {"Tab Shift-Tab", "next / previous channel"},
        {"PgUp PgDn Home End", "16 rows up / down, first / last row"},
        {"Shift + a move", "select a block (Ctrl-B: select with plain moves, again to stop)"},
        {"z s x d c v g b h n j m", "notes from C of the octave set (the note field)"},
        {"q 2 w 3 e r 5 t 6 y 7 u", "notes from C an octave up, on to i 9 o 0 p"},
        {"1 or `", "key off"},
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
        {"F9", "with a MIDI keyboard: recording off (notes only heard) / on"},
        {"space", "pause / resume; with nothing playing, play from the cursor"},
        {"Ctrl-Z Ctrl-Y", "undo, redo (no limit)"},
        {"Ctrl-S Ctrl-G", "save, save as (give a name)"},
        {"Ctrl-L", "edit a line as text: the first fault's, else the cursor's row"},
        {"Ctrl-Q Esc", "end (asks first when there are changes not saved)"},
        {"Alt + a key of play", "what it does in fmtune play: Alt-1..9 mute, Alt-0 all,"},
        {"", "Alt-s and a digit solo, Alt-Left/Right order position (also Shift-1..9,"},
        {"", "+ -, [ ], l and ? without Alt)"},
        {"The order list (F4)", ""},
        {"Left Right", "order position; the grid shows its pattern"},
        {"Up Down, 0-9", "the pattern it plays"},
        {"Insert Delete", "add a position after this one / remove it"},
        {"n c, Ctrl-A Ctrl-O", "a new pattern / a copy of this one after this position"},
        {"r", "a riff, by its number and channel, into the grid"},
        {"Enter", "back to the grid"},
        {"The instrument panel (F3)", ""},
        {"Up Down, Left Right", "field, operator"},
        {"0-9, PgUp PgDn", "type a value, step it up / down"},
        {"Enter", "rename (on the name), switch a flag"},
        {"letters of the note rows", "hear the instrument; a changed field is heard again"},
        {"Ctrl-A Ctrl-O Ctrl-X", "a new instrument, a copy of this one, delete it"},
        {"Ctrl-B", "open an instrument bank (docs/banks.md): Up Down choose, note keys hear,"},
        {"", "Enter takes it as this instrument, Ctrl-A as a new one, Esc back"},
    };
    return help;
}

std::vector<std::string> editorKeyHelpLines(size_t keyWidth) {
    std::vector<std::string> lines;
    for (const KeyHelp& entry : editorKeyHelp()) {
        std::string line = entry.keys;
        // A heading has keys but no words and stays unpadded; a continuation has no keys and
        // becomes blanks up to the column. With a keyWidth of 20, "Delete" is padded to 20
        // characters, while the 23 characters of "z s x d c v g b h n j m" grow to 24, so one
        // space still parts them from their words.
        if (entry.does[0] != '\0' || line.empty()) {
            // Keys wider than the column push their words on rather than lose their end.
            line.resize(line.empty() ? keyWidth : std::max(keyWidth, line.size() + 1), ' ');
            line += entry.does;
        }
        lines.push_back(line);
    }
    return lines;
}
