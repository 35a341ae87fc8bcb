// fmtune render: the same play as fmtune play, rendered as fast as the machine allows into a WAV
// or FLAC file, resampled to the file's rate.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "host/native/commands/command_options.h"
#include "host/native/commands/commands.h"
#include "host/native/commands/log_commands.h"
#include "host/native/files/log_file.h"
#include "host/native/files/loudness_target.h"
#include "host/native/files/sound_file_writer.h"
#include "host/native/files/sound_output.h"
#include "host/native/files/tune_source.h"
#include "host/native/terminal/stop_signals.h"
#include "playback/intake/tune_intake.h"
#include "playback/intake/tune_timing.h"
#include "playback/model/play_model.h"
#include "playback/model/render_session.h"

namespace {

const char renderUsage[] =
    "usage: fmtune render [IMAGE|LOG] -o FILE [--rate 44100|48000|49716] [--loops N]\n"
    "       [--fade SECONDS] [--start ORDER] [--mute LIST | --solo LIST] [--stems DIR]\n"
    "       [--length SECONDS] [--gain DB | --normalize[=LUFS]]\n"
    "\n"
    "Renders the tune image IMAGE, or the built-in tune, through the software OPL3 from its start\n"
    "until it first comes back to an order position it has already played, followed by the\n"
    "release after the final reset, into FILE: 16-bit stereo WAV (.wav) or FLAC (.flac). The\n"
    "synth runs at 49716 Hz; other rates (default 44100) are made with a band-limited resampler.\n"
    "A tune that has not repeated after 60 minutes is cut there, with a note on stderr.\n"
    "On a terminal, a progress bar on stderr. FILE appears only when it is complete.\n"
    "\n"
    "  --loops N         play the looped part N times (the first pass counts)\n"
    "  --fade SECONDS    after the last loop, play on and fade out over SECONDS\n"
    "  --start ORDER     begin at order position ORDER, as the play reaches it\n"
    "  --mute LIST       channels 1-9 not heard, as 2,5 ; --solo LIST: only these heard\n"
    "  --stems DIR       also one file per heard channel in DIR, channel-N with FILE's type\n"
    "  --length SECONDS  cut the render there (with --fade, the fade ends there)\n"
    "  --gain DB         scale the sound by DB decibels (-60..60)\n"
    "  --normalize[=LUFS]  bring the mix to an integrated loudness of LUFS (EBU R128; default\n"
    "                    -16), less where its true peak would pass -1 dBTP; stems get the mix's\n"
    "                    gain, so they still add up to it\n"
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

constexpr uint32_t defaultRate = 44100;
constexpr size_t blockFrames = 4096;

bool parseRate(const std::string& text, uint32_t& rate) {
    for (const uint32_t candidate : {44100u, 48000u, PlayModel::frameRate}) {
        if (text == std::to_string(candidate)) {
            rate = candidate;
            return true;
        }
    }
    return false;
}

struct RenderJob {
    const TuneSource* tune;
    std::string output;
    SoundFileFormat format;
    uint32_t rate;
    RenderOptions options;
    std::string stems;  // directory, or empty
    double gainDb = 0;
    bool normalize = false;
    double targetLufs = defaultLoudnessTarget;
};

// "2,5,9": a set of channels 1..9.
bool parseChannels(const std::string& text, uint16_t& channels) {
    channels = 0;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        if (item.size() != 1 || item[0] < '1' || item[0] > '9') {
            return false;
        }
        channels = static_cast<uint16_t>(channels | (1u << (item[0] - '1')));
    }
    return channels != 0;
}

bool parseSeconds(const std::string& text, double& seconds) {
    char* end = nullptr;
    errno = 0;
    seconds = std::strtod(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == '\0' && errno == 0 &&
           std::isfinite(seconds) && seconds > 0 && seconds <= maxTuneSeconds;
}

bool parseDecibels(const std::string& text, double lowest, double highest, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == '\0' && errno == 0 && std::isfinite(value) &&
           value >= lowest && value <= highest;
}

bool parseCount(const std::string& text, unsigned long limit, unsigned long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text.c_str(), &end, 10);
    return !text.empty() && text[0] != '-' && end != nullptr && *end == '\0' && errno == 0 &&
           value <= limit;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "fmtune render: %s\n", message.c_str());
    return exitFailed;
}

int renderTune(const RenderJob& job) {
    const std::string rateProblem = tickRateProblem(job.tune->image.data(), job.tune->name);
    if (!rateProblem.empty()) {
        return fail(rateProblem);
    }
    // The mix, then one session per stem: each its own play with only that channel heard.
    std::vector<RenderOptions> passes{job.options};
    std::vector<std::string> paths{job.output};
    if (!job.stems.empty()) {
        if (mkdir(job.stems.c_str(), 0777) != 0 && errno != EEXIST) {
            return fail(job.stems + ": cannot create: " + std::strerror(errno));
        }
        const std::string extension = job.format == SoundFileFormat::Flac ? ".flac" : ".wav";
        for (unsigned c = 0; c < playerChannelCount; ++c) {
            if ((job.options.audible & (1u << c)) != 0) {
                RenderOptions stem = job.options;
                stem.audible = static_cast<uint16_t>(1u << c);
                passes.push_back(stem);
                paths.push_back(job.stems + "/channel-" + std::to_string(c + 1) + extension);
            }
        }
    }
    std::vector<std::unique_ptr<SoundOutput>> outputs;
    RenderProgress progress;
    std::vector<float> block(2 * blockFrames);
    std::string error;
    bool cutAtLimit = false;
    double gainDb = job.gainDb;
    if (job.normalize) {
        RenderSession mix(job.tune->image.data(), job.options);
        if (!mix.problem().empty()) {
            return fail(job.tune->name + ": " + mix.problem());
        }
        const auto render = [&mix, &progress](float* out, size_t frames) {
            progress.afterBlock(0.5 * mix.progress());
            return mix.render(out, frames);
        };
        Loudness loudness;
        if (!measureLoudness(render, PlayModel::frameRate, job.rate, loudness, error)) {
            progress.clear();
            return fail(error);
        }
        gainDb = normalizingGainDb(loudness, job.targetLufs);
    }
    // With a measuring pass first, the bar's second half is the writing.
    const double measured = job.normalize ? 0.5 : 0.0;
    for (size_t pass = 0; pass < passes.size(); ++pass) {
        RenderSession session(job.tune->image.data(), passes[pass]);
        if (!session.problem().empty()) {
            progress.clear();
            return fail(job.tune->name + ": " + session.problem());
        }
        outputs.push_back(std::make_unique<SoundOutput>(paths[pass]));
        SoundOutput& out = *outputs.back();
        if (!out.open(job.format, PlayModel::frameRate, job.rate, error, gainDb)) {
            progress.clear();
            return fail(error);
        }
        while (!session.finished()) {
            if (StopSignals::caught() != 0) {
                progress.clear();
                return exitFailed;
            }
            const size_t frames = session.render(block.data(), blockFrames);
            if (!out.write(block.data(), frames, session.finished(), error)) {
                progress.clear();
                return fail(error);
            }
            progress.afterBlock(measured + (1 - measured) *
                                               (static_cast<double>(pass) + session.progress()) /
                                               static_cast<double>(passes.size()));
        }
        cutAtLimit = cutAtLimit || session.ending() == PlayModel::Ending::TickLimit;
    }
    // Files appear only once every one of them is complete.
    for (const std::unique_ptr<SoundOutput>& out : outputs) {
        if (!out->finish(error)) {
            progress.clear();
            return fail(error);
        }
    }
    progress.complete();
    if (cutAtLimit) {
        std::fprintf(stderr, "fmtune render: %s did not repeat within %s; %s holds its first %s\n",
                     job.tune->name.c_str(), formatDuration(maxTuneSeconds, false).c_str(),
                     job.output.c_str(), formatDuration(maxTuneSeconds, false).c_str());
    }
    return exitOk;
}

}  // namespace

int renderCommand(const Arguments& args) {
    const CommandOptions options =
        parseCommandOptions(args, {{"--output", "-o", true},
                                   {"--rate", nullptr, true},
                                   {"--loops", nullptr, true},
                                   {"--fade", nullptr, true},
                                   {"--start", nullptr, true},
                                   {"--mute", nullptr, true},
                                   {"--solo", nullptr, true},
                                   {"--stems", nullptr, true},
                                   {"--length", nullptr, true},
                                   {"--gain", nullptr, true},
                                   {"--normalize", nullptr, true, true}});
    if (options.help) {
        std::fputs(renderUsage, stdout);
        return exitOk;
    }
    if (!options.error.empty()) {
        return usageError("render", options.error, renderUsage);
    }
    RenderJob job{};
    job.output = options.value("--output");
    if (job.output.empty()) {
        return usageError("render", "-o FILE is required", renderUsage);
    }
    job.format = soundFileFormatOf(job.output);
    if (job.format == SoundFileFormat::Unknown) {
        return usageError("render",
                          "cannot tell the format of '" + job.output + "': name it .wav or .flac",
                          renderUsage);
    }
    job.rate = defaultRate;
    if (options.has("--rate") && !parseRate(options.value("--rate"), job.rate)) {
        return usageError(
            "render", "--rate takes 44100, 48000 or 49716, not '" + options.value("--rate") + "'",
            renderUsage);
    }
    unsigned long count = 0;
    if (options.has("--loops")) {
        if (!parseCount(options.value("--loops"), 1000, count) || count == 0) {
            return usageError("render", "--loops takes a count 1..1000", renderUsage);
        }
        job.options.loops = static_cast<uint32_t>(count);
    }
    if (options.has("--start")) {
        if (!parseCount(options.value("--start"), 254, count)) {
            return usageError("render", "--start takes an order position 0..254", renderUsage);
        }
        job.options.hasStart = true;
        job.options.start = static_cast<uint8_t>(count);
    }
    for (const char* name : {"--fade", "--length"}) {
        double seconds = 0;
        if (options.has(name) && !parseSeconds(options.value(name), seconds)) {
            return usageError(
                "render",
                std::string(name) + " takes seconds above 0, not '" + options.value(name) + "'",
                renderUsage);
        }
        (std::string(name) == "--fade" ? job.options.fadeSeconds : job.options.lengthSeconds) =
            seconds;
    }
    if (options.has("--mute") && options.has("--solo")) {
        return usageError("render", "--mute and --solo do not go together", renderUsage);
    }
    for (const char* name : {"--mute", "--solo"}) {
        uint16_t channels = 0;
        if (!options.has(name)) {
            continue;
        }
        if (!parseChannels(options.value(name), channels)) {
            return usageError("render",
                              std::string(name) + " takes channels 1-9 such as 2,5, not '" +
                                  options.value(name) + "'",
                              renderUsage);
        }
        job.options.audible = std::string(name) == "--solo"
                                  ? channels
                                  : static_cast<uint16_t>(allPlayerChannels & ~channels);
    }
    if (options.has("--gain") && options.has("--normalize")) {
        return usageError("render", "--gain and --normalize do not go together", renderUsage);
    }
    if (options.has("--gain") && !parseDecibels(options.value("--gain"), -60, 60, job.gainDb)) {
        return usageError("render",
                          "--gain takes decibels -60..60, not '" + options.value("--gain") + "'",
                          renderUsage);
    }
    if (options.has("--normalize")) {
        job.normalize = true;
        if (!options.value("--normalize").empty() &&
            !parseDecibels(options.value("--normalize"), -70, 0, job.targetLufs)) {
            return usageError("render",
                              "--normalize takes a loudness -70..0 LUFS, not '" +
                                  options.value("--normalize") + "'",
                              renderUsage);
        }
    }
    job.stems = options.value("--stems");
    if (options.has("--stems") && job.stems.empty()) {
        return usageError("render", "--stems takes a directory", renderUsage);
    }
    if (isRegisterLogFile(options.file)) {
        // A log has no order list and no player channels: only the loop count applies to it.
        if (options.has("--fade") || options.has("--start") || options.has("--mute") ||
            options.has("--solo") || options.has("--stems") || options.has("--length")) {
            return usageError("render",
                              "a register log takes only --rate, --loops, --gain and --normalize",
                              renderUsage);
        }
        return renderLog(
            options.file, job.output, job.format, job.rate, job.options.loops,
            job.normalize ? LogGain{true, job.targetLufs} : LogGain{false, job.gainDb});
    }
    const TuneSource tune = loadTuneSource(options.file);
    if (!tune.error.empty()) {
        return fail(tune.error);
    }
    job.tune = &tune;
    int status = exitOk;
    int signal = 0;
    {
        StopSignals signals;
        status = renderTune(job);
        signal = StopSignals::caught();
    }
    if (signal != 0) {
        endBySignal(signal);
    }
    return status;
}
