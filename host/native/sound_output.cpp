/*
 * Takes blocks of stereo frames, converts their rate if needed and passes them to the sound file
 * writer, while a separate class draws the progress. The calls go open, then write for each block
 * with `last` set on the final one, then finish. Without a successful finish the file is never
 * committed.
 */
#include "host/native/sound_output.h"

#include <utility>

namespace {

constexpr int barWidth = 40;
constexpr uint64_t blocksPerRedraw = 16;

}  // namespace

// file_ is built from path_, since `path` has been moved from by then; this relies on path_ being
// declared first.
SoundOutput::SoundOutput(std::string path)
    : path_(std::move(path)), file_(std::make_unique<OutputFile>(path_)) {}

bool SoundOutput::open(SoundFileFormat format, uint32_t inputRate, uint32_t fileRate,
                       std::string& error) {
    if (!writer_.loadLibrary(error)) {
        return false;
    }
    // With equal rates resampler_ stays null, which write takes as the sign to pass frames
    // through.
    if (fileRate != inputRate) {
        resampler_ = std::make_unique<Resampler>();
        if (!resampler_->open(inputRate, fileRate, error)) {
            return false;
        }
    }
    if (!file_->create(error)) {
        return false;
    }
    if (!writer_.open(file_->descriptor(), format, fileRate, error)) {
        error = path_ + ": " + error;
        return false;
    }
    return true;
}

bool SoundOutput::write(const float* interleavedStereo, size_t frames, bool last,
                        std::string& error) {
    const float* data = interleavedStereo;
    size_t count = frames;
    if (resampler_ != nullptr) {
        // Cleared once, so that the drained tail follows this block's frames.
        converted_.clear();
        if (!resampler_->process(interleavedStereo, frames, converted_, error) ||
            (last && !resampler_->process(nullptr, 0, converted_, error))) {
            return false;
        }
        data = converted_.data();
        count = converted_.size() / 2;
    }
    if (!writer_.write(data, count, error)) {
        error = path_ + ": " + error;
        return false;
    }
    return true;
}

bool SoundOutput::finish(std::string& error) {
    // The writer has to complete the file before it is committed.
    if (!writer_.close(error)) {
        error = path_ + ": " + error;
        return false;
    }
    return file_->commit(error);
}

void RenderProgress::afterBlock(double fraction) {
    if (line_.shown() && ++blocks_ % blocksPerRedraw == 0) {
        line_.show(progressBar(fraction, barWidth));
    }
}

void RenderProgress::complete() {
    if (line_.shown()) {
        line_.show(progressBar(1.0, barWidth));
    }
    line_.finish();
}
