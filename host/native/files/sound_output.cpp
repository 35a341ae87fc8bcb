#include "host/native/files/sound_output.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "host/native/files/flac_tags.h"

namespace {

constexpr int barWidth = 40;
constexpr uint64_t blocksPerRedraw = 16;

}  // namespace

bool SoundStage::open(uint32_t inputRate, uint32_t fileRate, double gainDb, bool measure,
                      std::string& error) {
    if (fileRate != inputRate) {
        resampler_ = std::make_unique<Resampler>();
        if (!resampler_->open(inputRate, fileRate, error)) {
            return false;
        }
    }
    if (measure) {
        meter_ = std::make_unique<LoudnessMeter>(fileRate);
    }
    gain_ = static_cast<float>(std::pow(10.0, gainDb / 20.0));
    return true;
}

bool SoundStage::process(const float* interleavedStereo, size_t frames, bool last,
                         std::vector<float>& output, std::string& error) {
    output.clear();
    if (resampler_ != nullptr) {
        if (!resampler_->process(interleavedStereo, frames, output, error) ||
            (last && !resampler_->process(nullptr, 0, output, error))) {
            return false;
        }
    } else {
        output.assign(interleavedStereo, interleavedStereo + 2 * frames);
    }
    if (gain_ != 1.0f) {
        for (float& sample : output) {
            sample *= gain_;
        }
    }
    if (meter_ != nullptr) {
        meter_->add(output.data(), output.size() / 2);
    }
    return true;
}

SoundOutput::SoundOutput(std::string path)
    : path_(std::move(path)), file_(std::make_unique<OutputFile>(path_)) {}

bool SoundOutput::open(SoundFileFormat format, uint32_t inputRate, uint32_t fileRate,
                       std::string& error, double gainDb) {
    // A FLAC file's ReplayGain tags are measured on what it holds.
    if (!stage_.open(inputRate, fileRate, gainDb, format == SoundFileFormat::Flac, error)) {
        return false;
    }
    if (!file_->create(error)) {
        return false;
    }
    if (!writer_.open(file_->descriptor(), format, fileRate, error)) {
        error = path_ + ": " + error;
        return false;
    }
    format_ = format;
    return true;
}

bool SoundOutput::write(const float* interleavedStereo, size_t frames, bool last,
                        std::string& error) {
    if (!stage_.process(interleavedStereo, frames, last, converted_, error)) {
        return false;
    }
    if (!writer_.write(converted_.data(), converted_.size() / 2, error)) {
        error = path_ + ": " + error;
        return false;
    }
    return true;
}

// Players that read ReplayGain play the file at the reference loudness without clipping: the
// gain that takes it there and the true peak that says how far it may go. Silence has no gain.
bool SoundOutput::tagReplayGain(std::string& error) {
    const LoudnessMeter& loudness = stage_.loudness();
    const double lufs = loudness.integrated();
    if (!std::isfinite(lufs)) {
        return file_->commit(error);
    }
    char gain[64];
    char peak[64];
    std::snprintf(gain, sizeof gain, "REPLAYGAIN_TRACK_GAIN=%+.2f dB", replayGainReference - lufs);
    std::snprintf(peak, sizeof peak, "REPLAYGAIN_TRACK_PEAK=%.6f", loudness.truePeak());
    OutputFile tagged(path_);
    if (!tagged.create(error) ||
        !copyFlacWithComments(file_->descriptor(), tagged, {gain, peak}, error)) {
        return false;
    }
    // The untagged copy goes when file_ does, uncommitted.
    return tagged.commit(error);
}

bool SoundOutput::finish(std::string& error) {
    if (!writer_.close(error)) {
        error = path_ + ": " + error;
        return false;
    }
    return format_ == SoundFileFormat::Flac ? tagReplayGain(error) : file_->commit(error);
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
