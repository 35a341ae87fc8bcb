/*
 * Takes one image path from the arguments, reads the file, has authoring::dumpTune turn it into
 * source text and writes that to stdout. Messages go to stderr, so redirected output holds the
 * source alone.
 */
#include <cstdio>

#include "authoring/tune_authoring.h"
#include "host/native/commands.h"
#include "host/native/tune_file.h"

namespace {

const char dumpUsage[] =
    "usage: fmtune dump IMAGE_FILE\n"
    "\n"
    "Prints a tune image as tune source text on stdout; 'fmtune build' turns that text back\n"
    "into the same image, byte for byte. A file that fails the check gets its reason on stderr\n"
    "and exit status 1.\n";

int usageError(const std::string& message) {
    std::fprintf(stderr, "fmtune dump: %s\n\n%s", message.c_str(), dumpUsage);
    return exitUsage;
}

}  // namespace

int dumpCommand(const Arguments& args) {
    std::string path;
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::fputs(dumpUsage, stdout);
            return exitOk;
        }
        // A lone "-" is refused here as well. An empty argument passes and leaves path empty, so
        // on its own it ends in the "no image file given" error.
        if (!arg.empty() && arg[0] == '-')
            return usageError("unknown option '" + arg + "'");
        if (!path.empty())
            return usageError("more than one image file");
        path = arg;
    }
    if (path.empty())
        return usageError("no image file given");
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
    // Flushing first brings out a write error still hidden in the buffer, such as a full disk, so
    // that ferror can turn it into the exit status.
    std::fflush(stdout);
    return std::ferror(stdout) ? exitFailed : exitOk;
}
