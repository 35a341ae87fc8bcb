// fmtune render of a register log: its frames from the chip's power-on to the log's end, at the
// synth's own rate without resampling, or resampled as tunes are.
#include <cstdio>
#include <memory>
#include <vector>

#include "host/native/commands.h"
#include "host/native/log_commands.h"
#include "host/native/log_file.h"
#include "host/native/output_file.h"
#include "host/native/resampler.h"
#include "host/native/status_line.h"
#include "host/native/stop_signals.h"
#include "playback/log_play_model.h"

namespace {

// Counted in stereo frames, so the block buffer holds twice as many floats. It also sets how often
// a caught signal is looked for: once a block.
constexpr size_t blockFrames = 4096;

int fail(const std::string& message) {
    std::fprintf(stderr, "fmtune render: %s\n", message.c_str());
    return exitFailed;
}

// Needs `loops` to be at least 1, since the subtraction below is unsigned and 0 would wrap to
// 4294967295. Each early return leaves before the commit.
int renderFile(const LogFile& file, const std::string& output, SoundFileFormat format,
               uint32_t rate, uint32_t loops) {
    // The first pass counts as one of the loops, as it does for tunes.
    auto model = std::make_unique<LogPlayModel>(file.log, loops - 1);
    std::string error;
    // Declared before the writer, so that on every way out the writer lets go of the file first.
    OutputFile out(output);
    SoundFileWriter writer;
    if (!writer.loadLibrary(error)) {
        return fail(error);
    }
    std::unique_ptr<Resampler> resampler;
    // At the synth's own rate the resampler stays null, which the loop takes as the sign to write
    // the model's block directly.
    if (rate != LogPlayModel::frameRate) {
        resampler = std::make_unique<Resampler>();
        if (!resampler->open(LogPlayModel::frameRate, rate, error)) {
            return fail(error);
        }
    }
    // Created only once the library and the resampler are ready, so a failure in either comes
    // before this step.
    if (!out.create(error)) {
        return fail(error);
    }
    if (!writer.open(out.descriptor(), format, rate, error)) {
        return fail(output + ": " + error);
    }
    StatusLine progress(stderr, true);
    std::vector<float> block(2 * blockFrames);
    std::vector<float> converted;
    uint64_t blocks = 0;
    bool done = model->finished();
    while (!done) {
        if (StopSignals::caught() != 0) {
            progress.clear();
            return exitFailed;
        }
        const size_t frames = model->render(block.data(), blockFrames);
        // Read after the render but acted on at the next loop test, so the last block is still
        // converted and written.
        done = model->finished();
        const float* samples = block.data();
        size_t count = frames;
        if (resampler != nullptr) {
            converted.clear();
            // The second call, with no input, marks the end of the stream and runs only on the
            // last block. Its output joins that block's in `converted`, so both go out in one
            // write.
            if (!resampler->process(block.data(), frames, converted, error) ||
                (done && !resampler->process(nullptr, 0, converted, error))) {
                progress.clear();
                return fail(error);
            }
            samples = converted.data();
            // Two floats make one frame: 8192 floats count as 4096.
            count = converted.size() / 2;
        }
        if (!writer.write(samples, count, error)) {
            progress.clear();
            return fail(output + ": " + error);
        }
        // Redraws every 16 blocks, which is 65536 frames when the blocks are full.
        if (progress.shown() && ++blocks % 16 == 0) {
            progress.show(progressBar(
                static_cast<double>(model->frame()) / static_cast<double>(model->lengthFrames()),
                40));
        }
    }
    // Closing can still fail, so it comes before the commit.
    if (!writer.close(error)) {
        progress.clear();
        return fail(output + ": " + error);
    }
    if (!out.commit(error)) {
        progress.clear();
        return fail(error);
    }
    if (progress.shown()) {
        progress.show(progressBar(1.0, 40));
    }
    progress.finish();
    return exitOk;
}

}  // namespace

int renderLog(const std::string& path, const std::string& output, SoundFileFormat format,
              uint32_t rate, uint32_t loops) {
    const LogFile file = readLogFile(path);
    if (!file.error.empty()) {
        return fail(file.error);
    }
    int status = exitOk;
    int signal = 0;
    {
        StopSignals signals;
        status = renderFile(file, output, format, rate, loops);
        // Read while `signals` is still in scope; the process is ended only after the block, when
        // renderFile's clean-up and that of `signals` have run.
        signal = StopSignals::caught();
    }
    if (signal != 0) {
        endBySignal(signal);
    }
    return status;
}
