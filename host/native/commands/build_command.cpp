/*
 * Compiles one tune source file to a tune image on disk. The arguments are checked before any file
 * is touched, then the source is read whole into memory, built there, and written out only when
 * the build gave an image. Each stage can end the command with its reason on stderr, so a failure
 * before the write leaves the output path as it was.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "authoring/tune_authoring.h"
#include "host/native/commands/command_options.h"
#include "host/native/commands/commands.h"
#include "host/native/files/input_file.h"
#include "host/native/files/output_file.h"
#include "host/native/files/same_file.h"

namespace {

const char buildUsage[] =
    "usage: fmtune build SOURCE_FILE -o IMAGE_FILE\n"
    "\n"
    "Compiles tune source text (see docs/tune-source.md) to a tune image.\n"
    "A fault in the source is reported as FILE:LINE:COLUMN: expected ... on stderr,\n"
    "with exit status 1 and no image written. What the tune would ask for and not hold (an\n"
    "instrument, a pattern or a riff never written) or hold and never play (a pattern no order\n"
    "position plays, a riff nothing starts, ...) is printed as FILE:LINE:COLUMN: warning: ...\n"
    "at the place that wrote it; the image is written all the same.\n";

}  // namespace

int buildCommand(const Arguments& args) {
    const CommandOptions options = parseCommandOptions(args, {{"--output", "-o", true}});
    if (options.help) {
        std::fputs(buildUsage, stdout);
        return exitOk;
    }
    if (options.refusal) {
        return usageError("build", options.refusal.reason);
    }
    const std::string& source = options.file;
    // Stored under the long name even when given as -o. An option left out and an empty
    // "--output=" both come back empty, so one test below refuses both.
    const std::string output = options.value("--output");
    if (source.empty()) {
        return usageError("build", "no source file given");
    }
    if (output.empty()) {
        return usageError("build", "-o IMAGE_FILE is required");
    }

    std::vector<uint8_t> bytes;
    if (const Refusal refusal = readWholeFile(source, bytes)) {
        sayLine("fmtune build: %s\n", refusal.reason.c_str());
        return exitFailed;
    }
    // Must come before the write, which would otherwise put the image in the place of the source
    // it was built from.
    if (const Refusal refusal =
            sameFileRefusal({{source, "the source"}}, {{output, "the image"}})) {
        sayLine("fmtune build: %s\n", refusal.reason.c_str());
        return exitFailed;
    }
    const authoring::BuildResult result =
        authoring::buildTune(std::string(bytes.begin(), bytes.end()), source);
    // Printed without the "fmtune build:" prefix, because the reason opens with FILE:LINE:COLUMN
    // itself.
    if (result.refusal) {
        sayLine("%s\n", result.refusal.reason.c_str());
        return exitFailed;
    }
    // Warnings go out before the write and leave the exit status alone.
    for (const authoring::SourceWarning& warning : result.warnings) {
        sayLine("%s\n", warning.text.c_str());
    }
    if (const Refusal refusal = writeFileAtomically(output, result.image)) {
        sayLine("fmtune build: %s\n", refusal.reason.c_str());
        return exitFailed;
    }
    return exitOk;
}
