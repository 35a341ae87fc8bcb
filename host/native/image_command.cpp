/*
 * Copies the built-in tune's image to the file named by the arguments, returning exitUsage for a
 * bad command line and exitFailed when the write fails.
 */
#include <cstdio>

#include "host/native/atomic_file.h"
#include "host/native/commands.h"
#include "tune/builtin_tune.h"

namespace {

const char imageUsage[] =
    "usage: fmtune image -o IMAGE_FILE\n"
    "\n"
    "Writes the built-in tune's image to IMAGE_FILE.\n";

int usageError(const std::string& message) {
    std::fprintf(stderr, "fmtune image: %s\n\n%s", message.c_str(), imageUsage);
    return exitUsage;
}

}  // namespace

int imageCommand(const Arguments& args) {
    std::string output;
    // Arguments are taken in order: a repeated output option replaces the earlier one, and --help
    // ends the command at once unless a bad argument came before it.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(imageUsage, stdout);
            return exitOk;
        }
        if (arg == "-o" || arg == "--output") {
            if (i + 1 >= args.size())
                return usageError(arg + " needs a file name");
            output = args[++i];
        } else if (arg.rfind("--output=", 0) == 0) {
            // 9 is the length of "--output="; nothing after it leaves output empty, which is
            // refused below.
            output = arg.substr(9);
        } else {
            return usageError("unexpected argument '" + arg + "'");
        }
    }
    if (output.empty())
        return usageError("-o IMAGE_FILE is required");
    const std::vector<uint8_t> image(builtinTuneImage, builtinTuneImage + builtinTuneSize);
    const std::string error = writeFileAtomically(output, image);
    if (!error.empty()) {
        std::fprintf(stderr, "fmtune image: %s\n", error.c_str());
        return exitFailed;
    }
    return exitOk;
}
