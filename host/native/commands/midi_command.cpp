// fmtune midi list: the MIDI inputs --midi can name.
#include <cstdio>
#include <string>
#include <vector>

#include "host/native/commands/command_options.h"
#include "host/native/commands/commands.h"
#include "host/native/devices/midi_input.h"
#include "outcome/shown_text.h"

namespace {

const char midiUsage[] =
    "usage: fmtune midi list\n"
    "\n"
    "Lists the ALSA sequencer's MIDI input ports, each as client:port and its name, as\n"
    "fmtune play --midi and fmtune edit --midi take them (client:port, or a part of the name).\n"
    "A raw MIDI device (/dev/snd/midiC1D0, /dev/midi1) or a named pipe is named by its path\n"
    "instead, and needs no sequencer; on a machine without one this says so.\n";

}  // namespace

// Prints the ports by the names --midi accepts. The word "list" arrives as the file argument,
// since the option parser puts a plain word there.
int midiCommand(const Arguments& args) {
    const CommandOptions options = parseCommandOptions(args, {});
    if (options.help) {
        std::fputs(midiUsage, stdout);
        return exitOk;
    }
    if (options.refusal) {
        return usageError("midi", options.refusal.reason);
    }
    if (options.file != "list") {
        // A missing word and a wrong one are both usage errors; the first message names the word
        // wanted, the second repeats what was typed.
        return usageError("midi", options.file.empty() ? "what of MIDI: list"
                                                       : "unknown: '" + options.file + "'");
    }
    std::vector<std::string> ports;
    // Having no sequencer is an answer to the question asked, so the reason goes to standard
    // output and the exit status is success.
    if (const Refusal refusal = sequencerPorts(ports)) {
        std::printf("%s\n", refusal.reason.c_str());
        return exitOk;
    }
    // No return is needed here: the loop below does nothing for an empty list.
    if (ports.empty()) {
        std::printf("the ALSA sequencer has no MIDI input ports\n");
    }
    for (const std::string& port : ports) {
        std::printf("%s\n", shownText(port, 200).c_str());
    }
    return exitOk;
}
