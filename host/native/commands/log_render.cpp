// fmtune render of a register log: its frames from the chip's power-on to the log's end, at the
// synth's own rate without resampling, or resampled as tunes are.
#include <cstdio>
#include <memory>
#include <vector>

#include "host/native/commands/commands.h"
#include "host/native/commands/log_commands.h"
#include "host/native/files/log_file.h"
#include "host/native/files/loudness_target.h"
#include "host/native/files/sound_output.h"
#include "host/native/terminal/stop_signals.h"
#include "playback/model/log_play_model.h"

namespace {

// The block holds interleaved stereo, so 4096 frames take 8192 floats.
constexpr size_t blockFrames = 4096;

int fail(const std::string& message) {
    std::fprintf(stderr, "fmtune render: %s\n", message.c_str());
    return exitFailed;
}

int renderFile(const LogFile& file, const std::string& output, SoundFileFormat format,
               uint32_t rate, uint32_t loops, LogGain gain) {
    std::string error;
    // gain.value has two meanings: without normalize it is the gain in dB itself, with it the
    // target from which normalizingGainDb works out the gain.
    double gainDb = gain.normalize ? 0 : gain.value;
    if (gain.normalize) {
        // Measuring plays this model to its end, so the rendering below needs a second one that
        // starts afresh with the same number of passes.
        LogPlayModel measured(file.log, loops - 1);
        const auto render = [&measured](float* out, size_t frames) {
            return measured.finished() ? size_t{0} : measured.render(out, frames);
        };
        Loudness loudness;
        if (!measureLoudness(render, LogPlayModel::frameRate, rate, loudness, error)) {
            return fail(error);
        }
        gainDb = normalizingGainDb(loudness, gain.value);
    }
    // The first pass counts as one of the loops, as it does for tunes.
    auto model = std::make_unique<LogPlayModel>(file.log, loops - 1);
    SoundOutput out(output);
    if (!out.open(format, LogPlayModel::frameRate, rate, error, gainDb)) {
        return fail(error);
    }
    RenderProgress progress;
    std::vector<float> block(2 * blockFrames);
    // A log that is finished from the start skips the loop, yet the output is still closed through
    // finish.
    bool done = model->finished();
    while (!done) {
        // An interrupt is noticed between blocks and leaves without calling finish; renderLog then
        // acts on the signal.
        if (StopSignals::caught() != 0) {
            progress.clear();
            return exitFailed;
        }
        const size_t frames = model->render(block.data(), blockFrames);
        // Asked again after rendering and before writing, so that the last block reaches write
        // with done set.
        done = model->finished();
        if (!out.write(block.data(), frames, done, error)) {
            progress.clear();
            return fail(error);
        }
        progress.afterBlock(static_cast<double>(model->frame()) /
                            static_cast<double>(model->lengthFrames()));
    }
    if (!out.finish(error)) {
        progress.clear();
        return fail(error);
    }
    progress.complete();
    return exitOk;
}

}  // namespace

int renderLog(const std::string& path, const std::string& output, SoundFileFormat format,
              uint32_t rate, uint32_t loops, LogGain gain) {
    const LogFile file = readLogFile(path);
    if (!file.error.empty()) {
        return fail(file.error);
    }
    int status = exitOk;
    int signal = 0;
    {
        // The inner scope ends the signal watch, after renderFile has released its output and
        // models, before endBySignal may end the process. The caught signal is read while the
        // watch still stands.
        StopSignals signals;
        status = renderFile(file, output, format, rate, loops, gain);
        signal = StopSignals::caught();
    }
    if (signal != 0) {
        endBySignal(signal);
    }
    return status;
}
