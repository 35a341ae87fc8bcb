// fmtune edit: the tracker editor on the terminal (host/native/editor/).
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/common/editor_key_help.h"
#include "host/native/commands/command_options.h"
#include "host/native/commands/commands.h"
#include "host/native/devices/live_peers.h"
#include "host/native/editor/edited_file.h"
#include "host/native/editor/editor_loop.h"
#include "host/native/editor/source_files.h"
#include "host/native/terminal/stop_signals.h"
#include "playback/view/command_reference.h"

namespace {

// Only the fixed part of the help. It ends on the heading of the effect list that usageText
// appends, so text added at the end would come between the heading and its list.
const char editUsage[] =
    "usage: fmtune edit [SOURCE.tune] [--midi PORT [--velocity] [--chords]]\n"
    "                   [--opl serial:DEVICE[,BAUD][,opl3|opl2][,both][,reset]]\n"
    "\n"
    "--midi PORT takes notes from a MIDI keyboard (a raw MIDI device or named pipe by its path,\n"
    "or an ALSA sequencer port, see fmtune midi list): a note on goes in at the cursor with the\n"
    "instrument set and the cursor moves on by the edit step, as a typed note (MIDI note 60 is\n"
    "C-4, z at octave 4); F9 turns recording off (notes are only heard) and on. --velocity: a\n"
    "note's velocity sets the channel volume, heard and entered as 0C VV. --chords: keys held\n"
    "together go to the next channels in turn. --opl plays on a real OPL chip on a serial port,\n"
    "as fmtune play --help says; a board that goes away leaves the editor editing.\n"
    "\n"
    "Edits tune source on a grid of patterns, as a tracker does, and plays it on the software\n"
    "OPL3 as you go. SOURCE.tune is opened as it is, faults and all (they are shown as\n"
    "FILE:LINE:COL, and Ctrl-L edits the line of the first as text); a SOURCE.tune that is not\n"
    "there, or none, starts a new tune. The text stays the author's: saving writes it back with\n"
    "its comments, order and layout, changed only where it was edited, atomically and with the\n"
    "old file's mode, owner, group and hard links; a save that fails (a full disk, a folder that\n"
    "cannot be written) leaves the old file and says why.\n"
    "\n"
    "A note typed while nothing plays sounds at once on its channel, with the instrument set,\n"
    "through the same player programming and write pacing as a play. F5 plays the song, F6\n"
    "loops the pattern, F7 plays from the cursor; edits are heard as they are made. F12 writes\n"
    "the tune beside its source as NAME.wav, NAME.flac or NAME.vgm, as fmtune render and fmtune\n"
    "export write it, asking before it replaces a file. The play view's keys work with Alt\n"
    "(mute, solo, order positions), and those that enter nothing without it.\n"
    "\n"
    "After every change the text is also kept in a recovery file, .SOURCE.tune.fmtune-recovery\n"
    "beside it, mode 0600 ($XDG_STATE_HOME/fmtune/untitled.tune.fmtune-recovery for a tune with\n"
    "no name), removed when the change is saved or undone and when the editor is ended with its\n"
    "keys. One that is there at the start is offered back; one that is not a regular file of\n"
    "yours (a link, a FIFO, another user's) is refused, and left as it is. Quitting with changes\n"
    "not saved asks first.\n"
    "\n"
    "One editor edits a file at a time: the next says who holds it (.SOURCE.tune.fmtune-lock)\n"
    "and opens it read-only, never touching the first one's recovery file. A change another\n"
    "program makes to the file is told at once, and Ctrl-S over it asks: write over it, reload\n"
    "it, or save elsewhere. Save-as asks before it replaces a file.\n"
    "\n"
    "Effects (F1 in the editor, e in fmtune play):\n";

// The effect reference and the keys, as the editor's pages show them, within 80 columns; the keys
// last, as the page's list is theirs.
std::string usageText() {
    // Starts from the fixed text and appends both lists from the functions that supply them, so a
    // key or an effect described there needs no second description here.
    std::string text = editUsage;
    for (const PageLine& line : commandReferenceLines(editorKeyHelpWidth)) {
        // Lines are indented by two columns, which come on top of the width asked for. Empty lines
        // stay bare, without trailing spaces.
        text += line.text.empty() ? "\n" : "  " + line.text + "\n";
    }
    text += "\nKeys ('?' in the editor lists them too):\n";
    for (const std::string& line : editorKeyHelpLines()) {
        text += line.empty() ? "\n" : "  " + line + "\n";
    }
    return text;
}

}  // namespace

// Goes from what costs nothing to what takes hold of something: arguments, then the terminal test,
// then the source, its EditedFile and any recovery file, and the editor last. Faults in the
// arguments give status 2, the later ones status 1.
int editCommand(const Arguments& args) {
    // Of the shared device options only these four are taken; --force, --midi-channel and
    // --midi-instrument are refused as unknown.
    const CommandOptions options =
        parseCommandOptions(args, {boardOption, midiOption, velocityOption, chordsOption});
    const std::string usage = usageText();
    if (options.help) {
        std::fputs(usage.c_str(), stdout);
        return exitOk;
    }
    if (options.refusal) {
        return usageError("edit", options.refusal.reason);
    }
    LivePeers peers;
    // Gets the whole map of values and picks its own options out of it. What it refuses counts as
    // a usage error.
    if (const Refusal refusal = peers.take(options.values)) {
        return usageError("edit", refusal.reason);
    }
    // Can only be asked after take(), which is what tells peers whether there is a keyboard.
    if (options.has("--chords") && !peers.hasMidi()) {
        return usageError("edit", "--chords goes with --midi");
    }
    MidiEditSettings midi;
    midi.velocity = peers.velocity();
    midi.chords = options.has("--chords");
    // Both ends are needed, keys from stdin and the screen on stdout, so a pipe on either one is
    // refused. The arguments were well formed, hence exitFailed and not a usage error.
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        sayLine("fmtune edit: the editor needs a terminal for its keys and its screen\n");
        return exitFailed;
    }
    // Everything that may refuse is done before the terminal is taken over, so that a refusal is
    // one line on a terminal as it was.
    const OpenedSource opened = openSource(options.file);
    if (opened.refusal) {
        sayLine("fmtune edit: %s\n", opened.refusal.reason.c_str());
        return exitFailed;
    }
    // Built from the same name and the same opened source that the editor gets below. The
    // constructor cannot return a refusal, so it is asked for right after.
    EditedFile file(options.file, opened);
    if (file.refusal()) {
        sayLine("fmtune edit: %s\n", file.refusal().reason.c_str());
        return exitFailed;
    }
    // Looked up before the editor runs and handed to it, since the offer to restore is made on its
    // screen. Only a refusal ends the command here.
    const LeftRecovery left = file.recovery().left();
    if (left.refusal) {
        sayLine("fmtune edit: %s\n", left.refusal.reason.c_str());
        return exitFailed;
    }
    // Both outcomes are declared outside the block below, because they are acted on only after
    // StopSignals has been destroyed.
    int signal = 0;
    Refusal refused;
    {
        // Lives exactly as long as the editor runs. The closing brace ends it before endBySignal
        // or sayLine is reached; moving either into the block would run it while signals are still
        // being held by this object.
        StopSignals signals;
        refused = runEditor(opened, file, left, peers, midi);
        // Read while the object still exists; 0 means that no signal came.
        signal = StopSignals::caught();
    }
    // Tested ahead of the refusal, so that an interrupted editor ends by its signal and not with
    // an ordinary status.
    if (signal != 0) {
        endBySignal(signal);
    }
    // Printed only now that runEditor has returned, as a line on stderr like the refusals before
    // it.
    if (refused) {
        sayLine("fmtune edit: %s\n", refused.reason.c_str());
        return exitFailed;
    }
    return exitOk;
}
