/*
 * Turns a tune or a register log into a text listing of its register writes on stdout. The options
 * are checked first, then the input is read, and what it turns out to be decides the rest: a log
 * goes straight to its own tracer, while a tune needs a choice between a tick count and a play up
 * to its first repeat. Both tune traces send their text through one callback, with the stream as
 * its context.
 */
#include <cstdint>
#include <cstdio>

#include "host/native/commands/command_options.h"
#include "host/native/commands/commands.h"
#include "host/native/commands/log_commands.h"
#include "host/native/files/input_file.h"
#include "playback/exports/register_trace.h"

namespace {

const char traceUsage[] =
    "usage: fmtune trace [IMAGE_FILE] --ticks N | --play\n"
    "       fmtune trace LOG\n"
    "\n"
    "Checks the tune image (the built-in tune when no file is given), loads it and ticks it\n"
    "N times, printing every register write:\n"
    "  0 RRR VV    a write made by load (its reset included)\n"
    "  t RRR VV    a write made during tick t (t = 1..N)\n"
    "  t end B     the end of tick t; B is 1 when tick reported the tune repeated, else 0\n"
    "RRR is the register in 3 lowercase hex digits, VV the value in 2.\n"
    "With --play instead of --ticks, the ticks go up to the one that reports the first repeat,\n"
    "as play and render hear the tune, and are followed by the final reset's writes, numbered\n"
    "with that tick: replayed as render paces writes (tick k's due at 44100 Hz sample\n"
    "round(k x 44100 / rate), one write a sample, heard from frame ceil(s x 49716 / 44100)),\n"
    "the trace sounds exactly as render.\n"
    "A file that fails the check gets its reason on stderr and exit status 1.\n"
    "\n"
    "For a register log (VGM, gzip'd VGM or DOSBox raw OPL capture), prints its writes:\n"
    "  F RRR VV    a write that takes effect from frame F of the synth's 49716 Hz clock: the\n"
    "              first frame not before its time, or the frame after the previous write's\n";

// The context must be an open FILE*, here stdout; the text is written by its length, so it needs
// no closing zero.
void writeToStream(void* context, const char* text, size_t length) {
    std::fwrite(text, 1, length, static_cast<std::FILE*>(context));
}

// Lets `trace` write a taken tune to stdout.
template <typename Trace>
int traceFile(const TakenInput& tune, Trace trace) {
    // The pointer is into the caller's input, which has to outlive this call.
    trace(tune.image.data());
    return exitOk;
}

}  // namespace

int traceCommand(const Arguments& args) {
    const CommandOptions options =
        parseCommandOptions(args, {{"--ticks", nullptr, true}, {"--play", nullptr, false}});
    if (options.help) {
        std::fputs(traceUsage, stdout);
        return exitOk;
    }
    if (options.refusal) {
        return usageError("trace", options.refusal.reason);
    }
    // Both together are refused before the file is read, but neither can be judged only later,
    // since a log needs neither.
    if (options.has("--ticks") && options.has("--play")) {
        return usageError("trace", "one of --ticks N and --play is required");
    }
    uint32_t ticks = 0;
    // The upper bound is the largest value `ticks` can hold. Zero passes: `--ticks 0` prints
    // load's writes, numbered 0, and no tick lines.
    if (options.has("--ticks") && !parseCount(options.value("--ticks"), 0, UINT32_MAX, ticks)) {
        return usageError("trace", "--ticks takes a whole number 0..4294967295, not '" +
                                       options.value("--ticks") + "'");
    }
    const TakenInput input = readInput(options.file);
    if (input.refusal) {
        sayLine("fmtune trace: %s\n", input.refusal.reason.c_str());
        return exitFailed;
    }
    // For a log `--ticks 5` is a usage error, while `--play` is accepted and changes nothing.
    if (input.isLog()) {
        return options.has("--ticks")
                   ? usageError("trace", "--ticks is for tunes; a log's trace is all of it")
                   : traceLog(input);
    }
    // From here the input is a tune, which has no length of its own to trace by default.
    if (!options.has("--ticks") && !options.has("--play")) {
        return usageError("trace", "one of --ticks N and --play is required");
    }
    if (options.has("--play")) {
        return traceFile(input,
                         [](const uint8_t* image) { traceTunePlay(image, writeToStream, stdout); });
    }
    return traceFile(
        input, [ticks](const uint8_t* image) { traceTune(image, ticks, writeToStream, stdout); });
}
