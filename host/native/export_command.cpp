// fmtune export: the tune's register writes as a VGM file, for any VGM player.
#include <cstdio>

#include "host/native/atomic_file.h"
#include "host/native/command_options.h"
#include "host/native/commands.h"
#include "host/native/tune_source.h"
#include "playback/tune_intake.h"
#include "playback/tune_summary.h"
#include "playback/tune_timing.h"
#include "playback/vgm_export.h"

namespace {

const char exportUsage[] =
    "usage: fmtune export [IMAGE] -o FILE.vgm\n"
    "\n"
    "Writes the register writes of the tune image IMAGE, or of the built-in tune, as a VGM 1.71\n"
    "file for one YMF262: loading at sample 0, then every tick at its exact time in 44100 Hz\n"
    "samples, up to the tick where the tune first comes back to an order position it has played.\n"
    "Playback loops from the first tick. A GD3 tag names the tune. A tune that has not repeated\n"
    "within 60 minutes ends there, silenced, without a loop. FILE appears only when complete.\n";

// Returns the exit code so that a caller can print the message and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "fmtune export: %s\n", message.c_str());
    return exitFailed;
}

// The title: the tune's description if it has one, else its file name without directory and
// extension.
std::string titleOf(const TuneSource& tune, const TuneSummary& summary) {
    if (!summary.description.empty()) {
        return summary.description;
    }
    std::string title = tune.name;
    const size_t slash = title.rfind('/');
    if (slash != std::string::npos) {
        title.erase(0, slash + 1);
    }
    // Only the last extension goes: "songs/a.b.tune" becomes "a.b". A name whose only dot comes
    // first, such as ".tune", stays whole, as cutting there would leave an empty title.
    const size_t dot = title.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        title.erase(dot);
    }
    return title;
}

}  // namespace

// Checks run from cheap to costly: options, then the tune, then its tick rate. The output is
// touched only after the export is complete in memory, so an earlier failure leaves an existing
// file alone.
int exportCommand(const Arguments& args) {
    const CommandOptions options = parseCommandOptions(args, {{"--output", "-o", true}});
    // Help comes ahead of the error check, so it is printed with a good exit code even when other
    // options are wrong.
    if (options.help) {
        std::fputs(exportUsage, stdout);
        return exitOk;
    }
    if (!options.error.empty()) {
        return usageError("export", options.error, exportUsage);
    }
    const std::string output = options.value("--output");
    if (output.empty()) {
        return usageError("export", "-o FILE.vgm is required", exportUsage);
    }
    const TuneSource tune = loadTuneSource(options.file);
    if (!tune.error.empty()) {
        return fail(tune.error);
    }
    const TuneSummary summary = summarizeTune(tune.image.data());
    // An empty string means the rate can be used; anything else is the message to show, and
    // exportVgm is not run.
    const std::string rateProblem = tickRateProblem(tune.image.data(), tune.name);
    if (!rateProblem.empty()) {
        return fail(rateProblem);
    }
    vgm::Tags tags;
    tags.title = titleOf(tune, summary);
    // For speed 6 at 50 ticks per second the notes read "speed 6, 50 ticks per second".
    tags.notes = "speed " + std::to_string(summary.speed) + ", " +
                 std::to_string(summary.tickRate) + " ticks per second";
    const VgmExport result = exportVgm(tune.image.data(), tags);

    std::string error;
    if (!writeFileAtomically(output, result.file, error)) {
        return fail(error);
    }
    // Not a failure: the file is already written and the command still ends with exitOk. The
    // message goes to stderr to say that the music was cut at the time limit.
    if (!result.length.repeated) {
        std::fprintf(stderr, "fmtune export: %s did not repeat within %s; %s ends there\n",
                     tune.name.c_str(), formatDuration(maxTuneSeconds, false).c_str(),
                     output.c_str());
    }
    return exitOk;
}
