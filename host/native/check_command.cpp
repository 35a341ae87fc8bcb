// fmtune check: the core's structural check of a tune file, for scripts and for people.
#include <cstdio>

#include "host/native/command_options.h"
#include "host/native/commands.h"
#include "host/native/tune_file.h"

namespace {

const char checkUsage[] =
    "usage: fmtune check IMAGE [--strict]\n"
    "\n"
    "Runs the player's structural check on the tune image IMAGE: prints \"ok\" and exits with\n"
    "status 0 when it can be played, or prints the reason with its byte offset on stderr and\n"
    "exits with status 1. What the image holds that can never be heard (bytes after a block's\n"
    "last line record or after the last block, line records past line 63, blocks nothing\n"
    "plays, ...) is printed as IMAGE: warning: REASON at offset 0x.. on stderr; the image still\n"
    "plays and the status stays 0.\n"
    "\n"
    "  --strict   treat warnings as faults: exit with status 1 when there are any\n";

}  // namespace

// Prints "ok" on stdout only on the path that returns exitOk after a check; reasons and warnings
// go to stderr, so a script can read either the status or the output.
int checkCommand(const Arguments& args) {
    const CommandOptions options = parseCommandOptions(args, {{"--strict", nullptr, false}});
    if (options.help) {
        std::fputs(checkUsage, stdout);
        return exitOk;
    }
    if (!options.error.empty()) {
        return usageError("check", options.error, checkUsage);
    }
    if (options.file.empty()) {
        return usageError("check", "no image file given", checkUsage);
    }
    // Reading and checking happen in one call: a file that cannot be read and an image that is
    // refused both arrive as a non-empty error.
    const TuneFile file = readTuneFile(options.file);
    if (!file.error.empty()) {
        std::fprintf(stderr, "fmtune check: %s\n", file.error.c_str());
        return exitFailed;
    }
    for (const std::string& warning : file.warnings) {
        std::fprintf(stderr, "%s: warning: %s\n", options.file.c_str(), warning.c_str());
    }
    // Decided after the loop, so strict mode still lists every warning first. An image with two
    // warnings prints both lines, then either "ok" with status 0, or with --strict no "ok" and
    // status 1.
    if (options.has("--strict") && !file.warnings.empty()) {
        return exitFailed;
    }
    std::puts("ok");
    return exitOk;
}
