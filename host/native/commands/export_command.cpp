// fmtune export: the tune's register writes as a VGM file, for any VGM player.
#include <cstdio>

#include "host/common/export_tags.h"
#include "host/native/commands/command_options.h"
#include "host/native/commands/commands.h"
#include "host/native/files/input_file.h"
#include "host/native/files/output_file.h"
#include "host/native/files/same_file.h"
#include "playback/exports/vgm_export.h"
#include "playback/intake/tune_intake.h"
#include "playback/timing/tune_timing.h"

namespace {

const char exportUsage[] =
    "usage: fmtune export [IMAGE] -o FILE.vgm [--loops N] [--start ORDER]\n"
    "\n"
    "Writes the register writes of the tune image IMAGE, or of the built-in tune, as a VGM 1.71\n"
    "file for one YMF262, up to the tick where the tune first comes back to an order position it\n"
    "has played. Each write has a 44100 Hz sample of its own: loading's from sample 0, tick k's\n"
    "from round(k x 44100 / tick rate), each after the previous write's, so that a VGM player\n"
    "that applies writes at their times strikes every note render strikes, at the same frame.\n"
    "Playback loops back to where the tune went. A GD3 tag names the tune. A tune that has not\n"
    "repeated within 60 minutes ends there, silenced, without a loop. FILE appears only when\n"
    "complete.\n"
    "\n"
    "  --loops N      write the looped part N times, as render --loops plays it; the loop point\n"
    "                 marks the last of them, and from 2 on it lasts exactly one pass\n"
    "  --start ORDER  begin at order position ORDER, as render --start does: the chip's whole\n"
    "                 register state from sample 0, then the play from there\n";

// Prints the reason and hands back the status in one step, so that a failing stage below is a
// single return.
int fail(const std::string& message) {
    sayLine("fmtune export: %s\n", message.c_str());
    return exitFailed;
}

// --loops and --start; a refusal is a usage error.
Refusal readExportOptions(const CommandOptions& options, VgmExportOptions& exportOptions) {
    // Shared by both options. That is sound because parseCount sets it whenever it returns true,
    // and each use follows such a return.
    uint32_t count = 0;
    if (options.has("--loops")) {
        // Zero is refused along with 1001 and above: the looped part is written at least once.
        if (!parseCount(options.value("--loops"), 1, 1000, count)) {
            return Refusal::because("--loops takes a count 1..1000");
        }
        exportOptions.loops = count;
    }
    if (options.has("--start")) {
        if (!parseCount(options.value("--start"), 0, 254, count)) {
            return Refusal::because("--start takes an order position 0..254");
        }
        // Position 0 is a valid start, so the number alone could not say whether --start was
        // given.
        exportOptions.hasStart = true;
        // The range check above makes the narrowing lossless: the highest value let through, 254,
        // fits in eight bits.
        exportOptions.start = static_cast<uint8_t>(count);
    }
    return Refusal();
}

// What the log holds that the user may not expect: an end before the tune repeats, no loop.
void sayHowTheLogEnds(const TakenInput& tune, const VgmExport& result,
                      const VgmExportOptions& exportOptions, const std::string& output) {
    // With one loop the message reads "did not repeat within ...", with --loops 3 "did not come
    // round 3 times within ...". The limit is formatted from maxTuneSeconds, so it follows that
    // constant.
    if (!result.length.repeated) {
        const std::string times =
            exportOptions.loops == 1
                ? "repeat"
                : "come round " + std::to_string(exportOptions.loops) + " times";
        sayLine("fmtune export: %s did not %s within %s; %s ends there\n", tune.name.c_str(),
                times.c_str(), formatDuration(maxTuneSeconds, false).c_str(), output.c_str());
    }
    // With --start 8 and a tune that goes back to position 3, for example, the loop's target lies
    // before anything the file holds, so there is no point in it to loop to.
    if (result.loopBeforeStart) {
        sayLine(
            "fmtune export: %s goes back to order position %u, before the start; %s has "
            "no loop (--loops 2 gives one)\n",
            tune.name.c_str(), static_cast<unsigned>(result.loopPosition), output.c_str());
    }
}

}  // namespace

// Checks that need no file come first, then those that need the tune, then the export in memory,
// and the write last. A refusal anywhere before the write leaves FILE untouched.
int exportCommand(const Arguments& args) {
    const CommandOptions options = parseCommandOptions(
        args, {{"--output", "-o", true}, {"--loops", nullptr, true}, {"--start", nullptr, true}});
    if (options.help) {
        std::fputs(exportUsage, stdout);
        return exitOk;
    }
    if (options.refusal) {
        return usageError("export", options.refusal.reason);
    }
    const std::string output = options.value("--output");
    if (output.empty()) {
        return usageError("export", "-o FILE.vgm is required");
    }
    // Keeps its defaults for whichever of --loops and --start was not given.
    VgmExportOptions exportOptions;
    if (const Refusal usage = readExportOptions(options, exportOptions)) {
        return usageError("export", usage.reason);
    }
    // Unlike build, check and dump, no test for a missing name comes before this: an empty one
    // stands for the built-in tune.
    const TakenInput tune = readInput(options.file);
    if (tune.refusal) {
        return fail(tune.refusal.reason);
    }
    // Settled before tune.image is used, as the calls below read it as a tune image.
    if (tune.isLog()) {
        return fail(tune.name + ": a register log is one already; export writes tunes as logs");
    }
    // Guards the tune's own file, which the write at the end would replace.
    if (const Refusal same = sameFileRefusal({{options.file, "the tune"}}, {{output, "the log"}})) {
        return fail(same.reason);
    }
    // Comes before exportVgm, so that a tune whose tick rate is refused is never played through.
    if (const Refusal rate = tickRateRefusal(tune.image.data(), tune.name)) {
        return fail(rate.reason);
    }
    const VgmExport result =
        exportVgm(tune.image.data(), exportTags(tune.image.data(), tune.name), exportOptions);
    // Whether the start is ever reached is known only once the tune has been played through, so
    // this cannot be a usage error found earlier. It has to precede the write, or a file would be
    // left for a play that never began.
    if (!result.startReached) {
        return fail(tune.name + ": order position " + std::to_string(exportOptions.start) +
                    " is not reached before the tune ends");
    }
    if (const Refusal refusal = writeFileAtomically(output, result.file)) {
        return fail(refusal.reason);
    }
    // Said only once the file is in place, since the lines speak of what it holds. They are notes,
    // not faults: the status stays 0.
    sayHowTheLogEnds(tune, result, exportOptions, output);
    return exitOk;
}
