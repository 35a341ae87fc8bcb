#include "host/native/files/sound_output.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "host/native/files/flac_tags.h"

namespace {

constexpr int barWidth = 40;
constexpr uint64_t blocksPerRedraw = 16;

}  // namespace

Refusal SoundStage::open(uint32_t inputRate, uint32_t fileRate, double gainDb, bool measure) {
    if (fileRate != inputRate) {
        resampler_ = std::make_unique<Resampler>();
        if (Refusal refusal = resampler_->open(inputRate, fileRate)) {
            return refusal;
        }
    }
    if (measure) {
        meter_ = std::make_unique<LoudnessMeter>(fileRate);
    }
    gain_ = static_cast<float>(std::pow(10.0, gainDb / 20.0));
    return {};
}

Refusal SoundStage::process(const float* interleavedStereo, size_t frames, bool last,
                            std::vector<float>& output) {
    output.clear();
    if (resampler_ != nullptr) {
        Refusal refusal = resampler_->process(interleavedStereo, frames, output);
        if (!refusal && last) {
            refusal = resampler_->process(nullptr, 0, output);
        }
        if (refusal) {
            return refusal;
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
    return {};
}

SoundOutput::SoundOutput(std::string path)
    : path_(std::move(path)), file_(std::make_unique<OutputFile>(path_)) {}

Refusal SoundOutput::open(SoundFileFormat format, uint32_t inputRate, uint32_t fileRate,
                          double gainDb, uint64_t mostFrames) {
    // A FLAC file's ReplayGain tags are measured on what it holds.
    if (Refusal refusal =
            stage_.open(inputRate, fileRate, gainDb, format == SoundFileFormat::Flac)) {
        return refusal;
    }
    if (Refusal refusal = file_->create()) {
        return refusal;
    }
    // 44 bytes of header and four a frame: past 4 GiB a WAV file's sizes would wrap.
    const uint64_t fileFrames = mostFrames * fileRate / inputRate + 1024;
    const bool large = 44 + 4 * fileFrames > UINT32_MAX;
    if (Refusal refusal = writer_.open(file_->descriptor(), format, fileRate, large)) {
        return Refusal::because(path_ + ": " + refusal.reason);
    }
    format_ = format;
    return {};
}

// Frames the stage would only copy go to the writer as they are.
Refusal SoundOutput::write(const float* interleavedStereo, size_t frames, bool last) {
    if (!stage_.passesThrough()) {
        if (Refusal refusal = stage_.process(interleavedStereo, frames, last, converted_)) {
            return refusal;
        }
        interleavedStereo = converted_.data();
        frames = converted_.size() / 2;
    }
    if (Refusal refusal = writer_.write(interleavedStereo, frames)) {
        return Refusal::because(path_ + ": " + refusal.reason);
    }
    file_->sendWritten();
    return {};
}

// Players that read ReplayGain play the file at the reference loudness without clipping: the
// gain that takes it there and the true peak that says how far it may go. Silence has no gain.
Refusal SoundOutput::tagReplayGain() {
    const LoudnessMeter& loudness = stage_.loudness();
    const double lufs = loudness.integrated();
    if (!std::isfinite(lufs)) {
        return file_->commit();
    }
    char gain[64];
    char peak[64];
    std::snprintf(gain, sizeof gain, "REPLAYGAIN_TRACK_GAIN=%+.2f dB", replayGainReference - lufs);
    std::snprintf(peak, sizeof peak, "REPLAYGAIN_TRACK_PEAK=%.6f", loudness.truePeak());
    OutputFile tagged(path_);
    if (Refusal refusal = tagged.create()) {
        return refusal;
    }
    if (Refusal refusal = copyFlacWithComments(file_->descriptor(), tagged, {gain, peak})) {
        return Refusal::because(path_ + ": " + refusal.reason);
    }
    // The untagged copy goes when file_ does, uncommitted.
    return tagged.commit();
}

Refusal SoundOutput::finish() {
    if (Refusal refusal = writer_.close()) {
        return Refusal::because(path_ + ": " + refusal.reason);
    }
    return format_ == SoundFileFormat::Flac ? tagReplayGain() : file_->commit();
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
