/*
 * Compiles one tune source file to an image file. The source is read whole into memory, built, and
 * the resulting image is passed through the player's intake for its warnings before it is written.
 * Each stage returns on failure, so the output path is not touched until a complete image exists.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "authoring/tune_authoring.h"
#include "host/native/atomic_file.h"
#include "host/native/command_options.h"
#include "host/native/commands.h"
#include "playback/tune_intake.h"

namespace {

const char buildUsage[] =
    "usage: fmtune build SOURCE_FILE -o IMAGE_FILE\n"
    "\n"
    "Compiles tune source text (see docs/tune-source.md) to a tune image.\n"
    "A fault in the source is reported as FILE:LINE:COLUMN: expected ... on stderr,\n"
    "with exit status 1 and no image written. What the image would hold that can never be\n"
    "heard (a pattern no order position plays, a riff nothing starts, ...) is printed as\n"
    "SOURCE_FILE: warning: REASON at offset 0x.. of the image; the image is written.\n";

}  // namespace

int buildCommand(const Arguments& args) {
    // The value is looked up by the long name below, whichever of the two spellings was typed.
    const CommandOptions options = parseCommandOptions(args, {{"--output", "-o", true}});
    if (options.help) {
        std::fputs(buildUsage, stdout);
        return exitOk;
    }
    if (!options.error.empty()) {
        return usageError("build", options.error, buildUsage);
    }
    const std::string& source = options.file;
    const std::string output = options.value("--output");
    if (source.empty()) {
        return usageError("build", "no source file given", buildUsage);
    }
    if (output.empty()) {
        return usageError("build", "-o IMAGE_FILE is required", buildUsage);
    }

    // Binary mode hands the source's line endings to the builder as they stand in the file.
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fmtune build: %s: cannot open: %s\n", source.c_str(),
                     std::strerror(errno));
        return exitFailed;
    }
    std::ostringstream text;
    // An empty source sets the fail bit on text, not on in. That bit is not tested, so the builder
    // receives an empty string and judges it.
    text << in.rdbuf();
    if (in.bad()) {
        std::fprintf(stderr, "fmtune build: %s: cannot read\n", source.c_str());
        return exitFailed;
    }
    const authoring::BuildResult result = authoring::buildTune(text.str(), source);
    if (!result.ok) {
        // Printed without the "fmtune build:" prefix, because a source fault already starts with
        // FILE:LINE:COLUMN.
        std::fprintf(stderr, "%s\n", result.error.c_str());
        return exitFailed;
    }
    // The built image goes through the same intake as any image, for the same warnings.
    for (const std::string& warning : takeTuneImage(result.image, source).warnings) {
        std::fprintf(stderr, "%s: warning: %s\n", source.c_str(), warning.c_str());
    }
    std::string error;
    if (!writeFileAtomically(output, result.image, error)) {
        std::fprintf(stderr, "fmtune build: %s\n", error.c_str());
        return exitFailed;
    }
    return exitOk;
}
