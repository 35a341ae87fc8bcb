// fmtune check: the core's structural check of a tune file, for scripts and for people.
#include <cstdio>
#include <string>
#include <vector>

#include "host/native/commands/command_options.h"
#include "host/native/commands/commands.h"
#include "host/native/files/input_file.h"

namespace {

// The exit statuses and the split between stdout and stderr promised here are what scripts rely
// on, so a change to checkCommand's returns or streams has to be made here too.
const char checkUsage[] =
    "usage: fmtune check IMAGE|SOURCE.tune|LOG [--strict]\n"
    "\n"
    "Runs the player's structural check on the tune image IMAGE: prints \"ok\" and exits with\n"
    "status 0 when it can be played, or prints the reason with its byte offset on stderr and\n"
    "exits with status 1. What the image holds that can never be heard (bytes after a block's\n"
    "last line record or after the last block, line records past row 3F, blocks nothing\n"
    "plays, ...) or asks for and does not hold (an instrument, pattern or riff) is printed as\n"
    "IMAGE: warning: REASON at offset 0x.. on stderr; the image still plays and the status\n"
    "stays 0. Tune source is built first: its faults are FILE:LINE:COLUMN: expected ..., and\n"
    "the warnings FILE:LINE:COLUMN: warning: ... at the place in the source they are about.\n"
    "\n"
    "A register log (VGM, gzip'd VGM or DOSBox raw OPL capture) is read whole: \"ok\" when it\n"
    "can be played, else its reason and offset.\n"
    "\n"
    "  --strict   treat warnings as faults: exit with status 1 when there are any\n";

}  // namespace

// The check itself happens inside readInput; this function only turns its outcome into lines and a
// status. A refusal ends with status 1, warnings alone with 0, or with 1 under --strict.
int checkCommand(const Arguments& args) {
    const CommandOptions options = parseCommandOptions(args, {{"--strict", nullptr, false}});
    if (options.help) {
        std::fputs(checkUsage, stdout);
        return exitOk;
    }
    if (options.refusal) {
        return usageError("check", options.refusal.reason);
    }
    // Without this test an empty name would go on to readInput, which fmtune export calls with one
    // to get the built-in tune.
    if (options.file.empty()) {
        return usageError("check", "no tune file given");
    }
    const TakenInput file = readInput(options.file);
    if (file.refusal) {
        // A source's fault is FILE:LINE:COLUMN: ..., as compilers put it, on its own.
        sayLine("%s%s\n",
                file.refusal.line > 0 ? "" : "fmtune check: ", file.refusal.reason.c_str());
        return exitFailed;
    }
    // Already worded in full, so they are printed with no prefix of the command's own.
    const std::vector<std::string>& warnings = file.warnings;
    for (const std::string& warning : warnings) {
        sayLine("%s\n", warning.c_str());
    }
    // Comes after the loop so that --strict still shows each warning before it fails. With two
    // warnings, stderr gets both lines, stdout gets no "ok" and the status is 1.
    if (options.has("--strict") && !warnings.empty()) {
        return exitFailed;
    }
    std::puts("ok");
    return exitOk;
}
