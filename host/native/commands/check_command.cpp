// fmtune check: the core's structural check of a tune file, for scripts and for people.
#include <cstdio>
#include <string>
#include <vector>

#include "authoring/tune_authoring.h"
#include "host/native/commands/command_options.h"
#include "host/native/commands/commands.h"
#include "host/native/files/tune_file.h"
#include "host/native/files/tune_source.h"

namespace {

const char checkUsage[] =
    "usage: fmtune check IMAGE|SOURCE.tune [--strict]\n"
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
    "  --strict   treat warnings as faults: exit with status 1 when there are any\n";

// The warnings of a tune source as its build gives them; false when it does not build.
bool sourceWarnings(const std::vector<uint8_t>& bytes, const std::string& path,
                    std::vector<std::string>& warnings) {
    const authoring::BuildResult built =
        authoring::buildTune(std::string(bytes.begin(), bytes.end()), path);
    if (!built.ok) {
        std::fprintf(stderr, "%s\n", built.error.c_str());
        return false;
    }
    for (const authoring::SourceWarning& warning : built.warnings) {
        warnings.push_back(warning.text);
    }
    return true;
}

}  // namespace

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
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readWholeFile(options.file, bytes, error)) {
        std::fprintf(stderr, "fmtune check: %s\n", error.c_str());
        return exitFailed;
    }
    std::vector<std::string> warnings;
    if (looksLikeTuneSource(bytes, options.file)) {
        if (!sourceWarnings(bytes, options.file, warnings)) {
            return exitFailed;
        }
    } else {
        const TuneFile file = readTuneFile(options.file);
        if (!file.error.empty()) {
            std::fprintf(stderr, "fmtune check: %s\n", file.error.c_str());
            return exitFailed;
        }
        for (const std::string& warning : file.warnings) {
            warnings.push_back(options.file + ": warning: " + warning);
        }
    }
    for (const std::string& warning : warnings) {
        std::fprintf(stderr, "%s\n", warning.c_str());
    }
    if (options.has("--strict") && !warnings.empty()) {
        return exitFailed;
    }
    std::puts("ok");
    return exitOk;
}
