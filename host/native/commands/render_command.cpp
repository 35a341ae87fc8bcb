// fmtune render: the same play as fmtune play, of a tune or a register log, rendered as fast as
// the machine allows into a WAV or FLAC file, resampled to the file's rate. Here the options are
// read into a request; render_job carries it out.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "host/native/commands/command_options.h"
#include "host/native/commands/commands.h"
#include "host/native/commands/render_job.h"
#include "host/native/files/input_file.h"
#include "host/native/terminal/stop_signals.h"

namespace {

// Checks everything that can be checked on the command line before the input is read and before
// runRender is called. renderCommand parses the options and readRequest passes them through four
// readers, each filling its own part of one RenderRequest and returning a Refusal that tests false
// when all is well. The small parsers under them only answer yes or no, and the readers word the
// refusal. An option left out mostly leaves the request's own default standing. A request is fit
// for use only when readRequest refused nothing, since a refused one may be half filled.
const char renderUsage[] =
    "usage: fmtune render [TUNE|LOG] -o FILE [--rate 44100|48000|49716] [--loops N]\n"
    "       [--fade SECONDS] [--start ORDER] [--mute LIST | --solo LIST] [--stems DIR]\n"
    "       [--length SECONDS] [--gain DB | --normalize[=LUFS]] [--jobs N]\n"
    "\n"
    "Renders the tune image or source TUNE, or the built-in tune, through the software OPL3 from\n"
    "its start until it first comes back to an order position it has already played, followed\n"
    "by the release after the final reset, into FILE: 16-bit stereo WAV (.wav) or FLAC (.flac).\n"
    "A render without --fade ends in silence with no click: its last 5 ms before the final reset\n"
    "(a log's end, a --length cut) fade out, and the release after it is kept as silence.\n"
    "FILE - writes a WAV file to standard output. The synth runs at 49716 Hz; other rates\n"
    "(default 44100) are made with a band-limited resampler. A render that does not end by\n"
    "itself within 60 minutes is cut there, with a note on stderr; --length can ask for more,\n"
    "up to 24 hours (a WAV file that may pass 4 GiB is written as RF64). On a terminal, a\n"
    "progress bar on stderr. FILE appears only when it is complete: a regular file is replaced\n"
    "whole, keeping its permissions (its other hard links keep the old content); a symbolic\n"
    "link stays and the file it names is replaced; a device or FIFO is written directly.\n"
    "\n"
    "  --loops N         play the looped part N times (the first pass counts)\n"
    "  --fade SECONDS    after the last loop, play on and fade out over SECONDS (a log: fade\n"
    "                    out over its last SECONDS)\n"
    "  --start ORDER     begin at order position ORDER, as the play reaches it (tunes)\n"
    "  --mute LIST       channels 1-9 not heard, as 2,5 ; --solo LIST: only these heard\n"
    "  --stems DIR       also one file per heard channel in DIR, channel-N with FILE's type;\n"
    "                    DIR is made when missing, and removed again when the render fails\n"
    "  --length SECONDS  cut the render there (with --fade, the fade ends there)\n"
    "  --gain DB         scale the sound by DB decibels (-60..60)\n"
    "  --normalize[=LUFS]  bring the mix to an integrated loudness of LUFS (EBU R128; default\n"
    "                    -16), less where its true peak would pass -1 dBTP; stems get the mix's\n"
    "                    gain, so they still add up to it\n"
    "  --jobs N          render the mix and the stems on N threads (default: one per core);\n"
    "                    every file is the same whatever N is\n"
    "A FLAC file carries REPLAYGAIN_TRACK_GAIN and REPLAYGAIN_TRACK_PEAK tags, measured on it.\n"
    "\n"
    "Timing: tick k's register writes are due at 44100 Hz sample round(k x 44100 / tick rate);\n"
    "each write takes the first sample not before that and after the previous write's, and\n"
    "takes effect from synth frame ceil(sample x 49716 / 44100), as the chip sees a PC's writes\n"
    "one at a time.\n"
    "\nLOG, a register log (VGM, gzip'd VGM or DOSBox raw OPL capture), is rendered from the\n"
    "chip's power-on to the log's end, once through or --loops N times round its loop; at\n"
    "49716 Hz frame for frame. Each write takes effect from the first frame not before its\n"
    "time, or from the frame after the previous write's when that is later.\n";

// Compares the text with each rate's decimal spelling instead of converting it, so 44100.0 or
// 044100 is refused. On failure rate is left as it was.
bool parseRate(const std::string& text, uint32_t& rate) {
    for (const uint32_t candidate : {44100u, 48000u, PlayModel::frameRate}) {
        if (text == std::to_string(candidate)) {
            rate = candidate;
            return true;
        }
    }
    return false;
}

// "2,5,9": a set of channels 1..9.
bool parseChannels(const std::string& text, uint16_t& channels) {
    // Bit n - 1 stands for channel n: 2,5 sets bits 1 and 4, which gives 0x12. A channel named
    // twice sets the same bit again and does no harm.
    channels = 0;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        // An item must be exactly one digit 1 to 9, so 10, a space after a comma and the empty
        // item in 2,,5 are all refused. A comma at the very end passes, because getline finds no
        // further item after it.
        if (item.size() != 1 || item[0] < '1' || item[0] > '9') {
            return false;
        }
        channels = static_cast<uint16_t>(channels | (1u << (item[0] - '1')));
    }
    // An empty text never enters the loop and is refused here, so a caller that gets true has at
    // least one channel.
    return channels != 0;
}

// Takes the text only when all of it is one finite number within lowest..highest, both ends
// included. value is written even when the answer is false, so a caller must not go on with it
// then.
bool parseNumber(const std::string& text, double lowest, double highest, double& value) {
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an older error would
    // otherwise refuse a good number.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // The empty text needs its own test: strtod converts nothing there and leaves end on the
    // terminating zero, which looks like a complete parse of 0. The test of *end refuses trailing
    // text such as 5s, and isfinite refuses inf and nan, which strtod accepts.
    return !text.empty() && end != nullptr && *end == '\0' && errno == 0 && std::isfinite(value) &&
           value >= lowest && value <= highest;
}

Refusal readOutput(const CommandOptions& options, RenderRequest& request) {
    request.output = options.value("--output");
    if (request.output.empty()) {
        return Refusal::because("-o FILE is required");
    }
    // Standard output has no file name to tell a format from, so - is settled as WAV before
    // soundFileFormatOf is asked.
    request.format =
        request.output == "-" ? SoundFileFormat::Wav : soundFileFormatOf(request.output);
    if (request.format == SoundFileFormat::Unknown) {
        return Refusal::because("cannot tell the format of '" + request.output +
                                "': name it .wav or .flac");
    }
    // request.rate is handed over only when --rate was given, so without it the request's default
    // rate stays.
    if (options.has("--rate") && !parseRate(options.value("--rate"), request.rate)) {
        return Refusal::because("--rate takes 44100, 48000 or 49716, not '" +
                                options.value("--rate") + "'");
    }
    request.stems = options.value("--stems");
    if (options.has("--stems") && request.stems.empty()) {
        return Refusal::because("--stems takes a directory");
    }
    uint32_t jobs = 0;
    if (options.has("--jobs")) {
        if (!parseCount(options.value("--jobs"), 1, 64, jobs)) {
            return Refusal::because("--jobs takes a count 1..64");
        }
        request.jobs = static_cast<unsigned>(jobs);
    }
    return {};
}

Refusal readPlay(const CommandOptions& options, RenderOptions& play) {
    uint32_t count = 0;
    if (options.has("--loops")) {
        if (!parseCount(options.value("--loops"), 1, 1000, count)) {
            return Refusal::because("--loops takes a count 1..1000");
        }
        play.loops = count;
    }
    if (options.has("--start")) {
        if (!parseCount(options.value("--start"), 0, 254, count)) {
            return Refusal::because("--start takes an order position 0..254");
        }
        // Order position 0 is a valid start, so start alone could not tell --start 0 from no
        // --start; hasStart does.
        play.hasStart = true;
        // The cast loses nothing, as parseCount has already held count to 0..254.
        play.start = static_cast<uint8_t>(count);
    }
    // Each option is paired with the field it fills, so both go through the same check and
    // parseNumber writes straight into play.
    const struct {
        const char* name;
        double* seconds;
    } durations[] = {{"--fade", &play.fadeSeconds}, {"--length", &play.lengthSeconds}};
    // The number is parsed first, and only a good one is measured in frames. 0.00002 s is 0.99 of
    // a frame at 49716 Hz and is refused; 0.00003 s is 1.49 and passes. So 0 is refused too, for
    // --fade as for --length, although parseNumber's lower bound lets it through.
    for (const auto& duration : durations) {
        // A length below one frame would be no render at all.
        if (options.has(duration.name) && (!parseNumber(options.value(duration.name), 0,
                                                        longestRenderSeconds, *duration.seconds) ||
                                           *duration.seconds * PlayModel::frameRate < 1)) {
            // The limit in this message is typed out, so a change to longestRenderSeconds must be
            // made here as well.
            return Refusal::because(std::string(duration.name) +
                                    " takes seconds from one frame (1/49716) to " + "86400, not '" +
                                    options.value(duration.name) + "'");
        }
    }
    return {};
}

Refusal readChannels(const CommandOptions& options, RenderOptions& play) {
    if (options.has("--mute") && options.has("--solo")) {
        return Refusal::because("--mute and --solo do not go together");
    }
    // With the pair refused above, at most one of the two names gets past the has test, so audible
    // is set once or keeps its default.
    for (const char* name : {"--mute", "--solo"}) {
        uint16_t channels = 0;
        if (!options.has(name)) {
            continue;
        }
        if (!parseChannels(options.value(name), channels)) {
            return Refusal::because(std::string(name) + " takes channels 1-9 such as 2,5, not '" +
                                    options.value(name) + "'");
        }
        // name is a C string, so it is wrapped in std::string to compare the characters and not
        // the pointers. --solo 2,5 makes 0x12 the audible set itself; --mute 2,5 clears those two
        // bits from allPlayerChannels and keeps the rest.
        play.audible = std::string(name) == "--solo"
                           ? channels
                           : static_cast<uint16_t>(allPlayerChannels & ~channels);
    }
    return {};
}

Refusal readLevel(const CommandOptions& options, RenderRequest& request) {
    if (options.has("--gain") && options.has("--normalize")) {
        return Refusal::because("--gain and --normalize do not go together");
    }
    if (options.has("--gain") && !parseNumber(options.value("--gain"), -60, 60, request.gainDb)) {
        return Refusal::because("--gain takes decibels -60..60, not '" + options.value("--gain") +
                                "'");
    }
    if (options.has("--normalize")) {
        request.normalize = true;
        // --normalize may come without a value; the text is then empty and targetLufs keeps the
        // request's default.
        if (!options.value("--normalize").empty() &&
            !parseNumber(options.value("--normalize"), -70, 0, request.targetLufs)) {
            return Refusal::because("--normalize takes a loudness -70..0 LUFS, not '" +
                                    options.value("--normalize") + "'");
        }
    }
    return {};
}

Refusal readRequest(const CommandOptions& options, RenderRequest& request) {
    // The braced list is built before the loop starts, so all four readers run, left to right,
    // even when the first one refuses. The loop then reports the earliest refusal in that order:
    // with -o missing and --loops 0, the user hears about -o.
    for (const Refusal& fault :
         {readOutput(options, request), readPlay(options, request.options),
          readChannels(options, request.options), readLevel(options, request)}) {
        if (fault) {
            return fault;
        }
    }
    return {};
}

}  // namespace

int renderCommand(const Arguments& args) {
    // The last flag on --normalize lets its value be left out; the other options here need one.
    const CommandOptions options = parseCommandOptions(args, {{"--output", "-o", true},
                                                              {"--rate", nullptr, true},
                                                              {"--loops", nullptr, true},
                                                              {"--fade", nullptr, true},
                                                              {"--start", nullptr, true},
                                                              {"--mute", nullptr, true},
                                                              {"--solo", nullptr, true},
                                                              {"--stems", nullptr, true},
                                                              {"--length", nullptr, true},
                                                              {"--gain", nullptr, true},
                                                              {"--normalize", nullptr, true, true},
                                                              {"--jobs", nullptr, true}});
    if (options.help) {
        std::fputs(renderUsage, stdout);
        return exitOk;
    }
    if (options.refusal) {
        return usageError("render", options.refusal.reason);
    }
    RenderRequest request;
    request.input = options.file;
    if (const Refusal fault = readRequest(options, request)) {
        return usageError("render", fault.reason);
    }
    // The input is read only after the request has passed, so a mistyped option is reported
    // without opening the file. A refusal from here on is a failed run and not a usage error.
    const TakenInput input = readInput(options.file);
    if (input.refusal) {
        sayLine("fmtune render: %s\n", input.refusal.reason.c_str());
        return exitFailed;
    }
    // This check cannot sit with the other options: whether the input is a log is known only once
    // it has been read.
    if (input.isLog() && options.has("--start")) {
        return usageError("render", "a register log has no order positions to --start at");
    }
    int status = exitOk;
    int signal = 0;
    {
        StopSignals signals;
        status = runRender(input, request);
        // The signal is copied out before the block ends, so the StopSignals object is already
        // destroyed when endBySignal is called. A caught signal takes precedence over the status
        // runRender returned.
        signal = StopSignals::caught();
    }
    if (signal != 0) {
        endBySignal(signal);
    }
    return status;
}
