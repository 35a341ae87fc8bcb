/*
 * Writes the tune compiled into the program out to a file the user names with -o. The options are
 * checked first, so a usage error leaves the disk untouched.
 */
#include <cstdio>

#include "host/native/commands/command_options.h"
#include "host/native/commands/commands.h"
#include "host/native/files/output_file.h"
#include "tune/builtin_tune.h"

namespace {

const char imageUsage[] =
    "usage: fmtune image -o IMAGE_FILE\n"
    "\n"
    "Writes the built-in tune's image to IMAGE_FILE.\n";

}  // namespace

int imageCommand(const Arguments& args) {
    const CommandOptions options = parseCommandOptions(args, {{"--output", "-o", true}});
    if (options.help) {
        std::fputs(imageUsage, stdout);
        return exitOk;
    }
    if (options.refusal) {
        return usageError("image", options.refusal.reason);
    }
    if (!options.file.empty()) {
        return usageError("image", "unexpected argument '" + options.file + "'");
    }
    const std::string output = options.value("--output");
    // A missing -o and an empty name both end here, since an empty string stands for no value.
    if (output.empty()) {
        return usageError("image", "-o IMAGE_FILE is required");
    }
    // The writer takes a vector, so the built-in array is copied by its pointer and size.
    const std::vector<uint8_t> image(builtinTuneImage, builtinTuneImage + builtinTuneSize);
    if (const Refusal refusal = writeFileAtomically(output, image)) {
        sayLine("fmtune image: %s\n", refusal.reason.c_str());
        return exitFailed;
    }
    return exitOk;
}
