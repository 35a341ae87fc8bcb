// fmtune render: the same play as fmtune play, rendered as fast as the machine allows into a WAV
// or FLAC file, resampled to the file's rate.
#include <cstdio>
#include <memory>
#include <vector>

#include "host/native/command_options.h"
#include "host/native/commands.h"
#include "host/native/log_commands.h"
#include "host/native/log_file.h"
#include "host/native/output_file.h"
#include "host/native/resampler.h"
#include "host/native/sound_file_writer.h"
#include "host/native/status_line.h"
#include "host/native/stop_signals.h"
#include "host/native/tune_source.h"
#include "playback/play_model.h"
#include "playback/tune_timing.h"

namespace {

const char renderUsage[] =
    "usage: fmtune render [IMAGE|LOG] -o FILE [--rate 44100|48000|49716]\n"
    "\n"
    "Renders the tune image IMAGE, or the built-in tune, through the software OPL3 from its start\n"
    "until it first comes back to an order position it has already played, followed by the\n"
    "release after the final reset, into FILE: 16-bit stereo WAV (.wav) or FLAC (.flac). The\n"
    "synth runs at 49716 Hz; other rates (default 44100) are made with a band-limited resampler.\n"
    "A tune that has not repeated after 60 minutes is cut there, with a note on stderr.\n"
    "On a terminal, a progress bar on stderr. FILE appears only when it is complete.\n"
    "LOG, a register log (VGM, gzip'd VGM or DOSBox raw OPL capture), is rendered from the\n"
    "chip's power-on to the log's end, once through; at 49716 Hz frame for frame.\n";

constexpr uint32_t defaultRate = 44100;
// Also how often a stop signal is looked for: 4096 frames at 49716 Hz are about 82 ms of sound.
constexpr size_t blockFrames = 4096;

// The text must match a candidate's decimal digits exactly, so "48000" passes while "048000" and
// "48000.0" do not. On a mismatch `rate` keeps its old value.
bool parseRate(const std::string& text, uint32_t& rate) {
    for (const uint32_t candidate : {44100u, 48000u, PlayModel::frameRate}) {
        if (text == std::to_string(candidate)) {
            rate = candidate;
            return true;
        }
    }
    return false;
}

// What renderCommand hands to renderTune. `tune` is borrowed: it is null until the tune has
// loaded, and the source must outlive the job.
struct RenderJob {
    const TuneSource* tune;
    std::string output;
    SoundFileFormat format;
    uint32_t rate;
};

// Hands back the exit status, so that an error path can report and leave in one return statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "fmtune render: %s\n", message.c_str());
    return exitFailed;
}

// Every early return leaves the output uncommitted; only the commit after the writer has closed
// puts it in place. An interrupted render returns without a message, because renderCommand then
// ends the process by the signal.
int renderTune(const RenderJob& job) {
    auto model = std::make_unique<PlayModel>(job.tune->image.data());
    const std::string refusal = unplayableTickRate(model->player().tickRate);
    if (!refusal.empty()) {
        return fail(job.tune->name + ": " + refusal);
    }
    // Set before the first block, so that a tune that never repeats still finishes, with TickLimit
    // as its ending.
    model->setTickLimit(tickLimit(model->player()));
    // Serves only as the progress bar's full scale; the loop below ends by the model's own phase.
    const TuneLength length = measureTuneLength(job.tune->image.data());

    std::string error;
    // Declared before the writer, so that on every way out the writer lets go of the file first.
    OutputFile file(job.output);
    SoundFileWriter writer;
    if (!writer.loadLibrary(error)) {
        return fail(error);
    }
    // Stays null at 49716 Hz, where the synth's frames go to the writer unchanged.
    std::unique_ptr<Resampler> resampler;
    if (job.rate != PlayModel::frameRate) {
        resampler = std::make_unique<Resampler>();
        if (!resampler->open(PlayModel::frameRate, job.rate, error)) {
            return fail(error);
        }
    }
    // Comes after the library has loaded and the resampler has opened, so a failure of either
    // creates no file.
    if (!file.create(error)) {
        return fail(error);
    }
    if (!writer.open(file.descriptor(), job.format, job.rate, error)) {
        return fail(job.output + ": " + error);
    }

    StatusLine progress(stderr, true);
    std::vector<float> block(2 * blockFrames);
    std::vector<float> converted;
    bool done = false;
    uint64_t blocks = 0;
    while (!done) {
        if (StopSignals::caught() != 0) {
            progress.clear();
            return exitFailed;
        }
        // Only the frames returned count, not the whole buffer. The phase is read after the
        // render, so the block that finishes the tune is still converted and written.
        const size_t frames = model->render(block.data(), blockFrames);
        done = model->phase() == PlayModel::Phase::Finished;
        const float* out = block.data();
        size_t outFrames = frames;
        if (resampler != nullptr) {
            // Cleared once per block and not between the two calls below: after the last block,
            // the drained tail has to land behind the frames just converted.
            converted.clear();
            if (!resampler->process(block.data(), frames, converted, error) ||
                (done && !resampler->process(nullptr, 0, converted, error))) {
                progress.clear();
                return fail(error);
            }
            out = converted.data();
            // Two floats make one stereo frame: 7266 floats are 3633 frames.
            outFrames = converted.size() / 2;
        }
        if (!writer.write(out, outFrames, error)) {
            progress.clear();
            return fail(job.output + ": " + error);
        }
        // 16 blocks are 65536 frames, about 1.3 seconds of sound per redraw. Off a terminal the
        // test stops at shown() and nothing is counted.
        if (progress.shown() && ++blocks % 16 == 0) {
            progress.show(progressBar(
                static_cast<double>(model->ticks()) / static_cast<double>(length.ticks), 40));
        }
    }
    // Must come before the commit: libsndfile completes the header and its last data on closing,
    // so a file committed earlier could be put in place unfinished.
    if (!writer.close(error)) {
        progress.clear();
        return fail(job.output + ": " + error);
    }
    if (!file.commit(error)) {
        progress.clear();
        return fail(error);
    }
    if (progress.shown()) {
        progress.show(progressBar(1.0, 40));
    }
    progress.finish();
    // Reaching the limit is not a failure: the file is already in place, and the status stays
    // exitOk.
    if (model->ending() == PlayModel::Ending::TickLimit) {
        std::fprintf(stderr, "fmtune render: %s did not repeat within %s; %s holds its first %s\n",
                     job.tune->name.c_str(), formatDuration(maxTuneSeconds, false).c_str(),
                     job.output.c_str(), formatDuration(maxTuneSeconds, false).c_str());
    }
    return exitOk;
}

}  // namespace

int renderCommand(const Arguments& args) {
    const CommandOptions options =
        parseCommandOptions(args, {{"--output", "-o", true}, {"--rate", nullptr, true}});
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
    // A register log leaves here with the same checked output, format and rate, before a tune is
    // loaded or the signal handling below begins.
    if (isRegisterLogFile(options.file)) {
        return renderLog(options.file, job.output, job.format, job.rate);
    }
    const TuneSource tune = loadTuneSource(options.file);
    if (!tune.error.empty()) {
        return fail(tune.error);
    }
    job.tune = &tune;
    int status = exitOk;
    int signal = 0;
    {
        // The scope ends before endBySignal, so the earlier handlers are back, and renderTune's
        // writer and file are already destroyed, when the signal is raised again. A caught signal
        // takes precedence over the status.
        StopSignals signals;
        status = renderTune(job);
        signal = StopSignals::caught();
    }
    if (signal != 0) {
        endBySignal(signal);
    }
    return status;
}
