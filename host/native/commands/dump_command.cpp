#include <cstdio>

#include "authoring/tune_authoring.h"
#include "host/native/commands/command_options.h"
#include "host/native/commands/commands.h"
#include "host/native/files/tune_file.h"

namespace {

const char dumpUsage[] =
    "usage: fmtune dump IMAGE_FILE\n"
    "\n"
    "Prints a tune image as tune source text on stdout; 'fmtune build' turns that text back\n"
    "into the same image, byte for byte. A file that fails the check gets its reason on stderr\n"
    "and exit status 1.\n";

}  // namespace

int dumpCommand(const Arguments& args) {
    const CommandOptions options = parseCommandOptions(args, {});
    if (options.help) {
        std::fputs(dumpUsage, stdout);
        return exitOk;
    }
    if (!options.error.empty()) {
        return usageError("dump", options.error, dumpUsage);
    }
    if (options.file.empty()) {
        return usageError("dump", "no image file given", dumpUsage);
    }
    const std::string& path = options.file;
    const TuneFile file = readTuneFile(path);
    if (!file.error.empty()) {
        std::fprintf(stderr, "fmtune dump: %s\n", file.error.c_str());
        return exitFailed;
    }
    const authoring::DumpResult dump = authoring::dumpTune(file.image.data(), file.image.size());
    if (!dump.ok) {
        std::fprintf(stderr, "fmtune dump: %s: %s\n", path.c_str(), dump.error.c_str());
        return exitFailed;
    }
    std::fwrite(dump.source.data(), 1, dump.source.size(), stdout);
    std::fflush(stdout);
    return std::ferror(stdout) ? exitFailed : exitOk;
}
