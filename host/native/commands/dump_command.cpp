/*
 * Prints the tune source text of an image, or of a source file that readInput has built into one
 * first. The text is made in memory, so a refusal leaves stdout empty.
 */
#include <cstdio>

#include "authoring/tune_authoring.h"
#include "host/native/commands/command_options.h"
#include "host/native/commands/commands.h"
#include "host/native/files/input_file.h"

namespace {

const char dumpUsage[] =
    "usage: fmtune dump TUNE\n"
    "\n"
    "Prints a tune image as tune source text on stdout; 'fmtune build' turns that text back\n"
    "into the same image, byte for byte. Tune source is built first and printed as the dump of\n"
    "its image would be. A file that fails the check gets its reason on stderr and exit status\n"
    "1.\n";

}  // namespace

int dumpCommand(const Arguments& args) {
    // With no options accepted, anything that looks like one is refused, apart from --help and -h.
    const CommandOptions options = parseCommandOptions(args, {});
    if (options.help) {
        std::fputs(dumpUsage, stdout);
        return exitOk;
    }
    if (options.refusal) {
        return usageError("dump", options.refusal.reason);
    }
    if (options.file.empty()) {
        return usageError("dump", "no tune file given");
    }
    const std::string& path = options.file;
    const TakenInput file = readInput(path);
    if (file.refusal) {
        sayLine("fmtune dump: %s\n", file.refusal.reason.c_str());
        return exitFailed;
    }
    // Has to be settled before dumpTune, which reads file.image as a tune image.
    if (file.isLog()) {
        sayLine("fmtune dump: %s: a register log holds no tune to dump\n", path.c_str());
        return exitFailed;
    }
    const authoring::DumpResult dump = authoring::dumpTune(file.image.data(), file.image.size());
    if (dump.refusal) {
        sayLine("fmtune dump: %s: %s\n", path.c_str(), dump.refusal.reason.c_str());
        return exitFailed;
    }
    // Written by size, with no newline added. The result is not tested here: main flushes stdout
    // after the command and turns a failed write into status 1.
    std::fwrite(dump.source.data(), 1, dump.source.size(), stdout);
    return exitOk;
}
