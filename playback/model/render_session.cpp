#include "playback/model/render_session.h"

#include <algorithm>
#include <cmath>

#include "playback/intake/tune_timing.h"
#include "player/player_view.h"

namespace {

uint64_t framesOf(double seconds) {
    return static_cast<uint64_t>(std::llround(std::max(seconds, 0.0) * PlayModel::frameRate));
}

}  // namespace

RenderSession::RenderSession(const uint8_t* image, const RenderOptions& options)
    : options_(options), model_(std::make_unique<PlayModel>(image)) {
    options_.loops = std::max<uint32_t>(options_.loops, 1);
    model_->setTickLimit(tickLimit(model_->player()));
    model_->setAudibleChannels(options_.audible);
    fadeFrames_ = framesOf(options_.fadeSeconds);
    // A fade plays on past the last loop while it fades, so no repeat may end the play.
    model_->setRepeatsToEnd(fadeFrames_ > 0 ? 0 : options_.loops);
    capFrames_ = framesOf(options_.lengthSeconds);

    const TuneLength length = measureTuneLength(image);
    const int16_t tickRate = model_->player().tickRate();
    expectedTicks_ = length.ticks * options_.loops +
                     static_cast<uint64_t>(options_.fadeSeconds * std::max<int16_t>(tickRate, 1));
    if (options_.hasStart && !model_->skipTo(options_.start)) {
        problem_ = "order position " + std::to_string(options_.start) +
                   " is not reached before the tune ends";
        finished_ = true;
    }
    startFrame_ = model_->frame();
    expectedTicks_ = std::max<uint64_t>(expectedTicks_, 1);
}

// The fade ends at the cap when the cap comes first, so a capped render with a fade still ends
// in silence.
float RenderSession::gainAt(uint64_t frame) const {
    double gain = 1.0;
    if (fadeFrames_ == 0) {
        return 1.0f;
    }
    if (fading_ && frame >= fadeStart_) {
        gain = std::min(
            gain, 1.0 - static_cast<double>(frame - fadeStart_) / static_cast<double>(fadeFrames_));
    }
    if (capFrames_ != 0) {
        const uint64_t capEnd = startFrame_ + capFrames_;
        const double left = capEnd > frame ? static_cast<double>(capEnd - frame) : 0.0;
        gain = std::min(gain, left / static_cast<double>(fadeFrames_));
    }
    return static_cast<float>(std::clamp(gain, 0.0, 1.0));
}

size_t RenderSession::render(float* interleavedStereo, size_t frames) {
    if (finished_) {
        return 0;
    }
    if (capFrames_ != 0) {
        frames = static_cast<size_t>(std::min<uint64_t>(frames, capFrames_ - produced_));
    }
    if (fading_) {
        frames = static_cast<size_t>(
            std::min<uint64_t>(frames, fadeStart_ + fadeFrames_ - model_->frame()));
    }
    const uint64_t first = model_->frame();
    size_t done = model_->render(interleavedStereo, frames);
    if (fadeFrames_ > 0 && !fading_ && model_->repeatsHeard() >= options_.loops) {
        fading_ = true;
        fadeStart_ = model_->lastRepeatFrame();
        // The block may run past the fade's end: what lies beyond it is not handed out.
        done = static_cast<size_t>(std::min<uint64_t>(done, fadeStart_ + fadeFrames_ - first));
    }
    if (fadeFrames_ > 0) {
        for (size_t i = 0; i < done; ++i) {
            const float gain = gainAt(first + i);
            interleavedStereo[2 * i] *= gain;
            interleavedStereo[2 * i + 1] *= gain;
        }
    }
    produced_ += done;
    if (model_->phase() == PlayModel::Phase::Finished || done == 0 ||
        (capFrames_ != 0 && produced_ >= capFrames_) ||
        (fading_ && model_->frame() >= fadeStart_ + fadeFrames_)) {
        finished_ = true;
    }
    return done;
}

double RenderSession::progress() const {
    if (finished_) {
        return 1.0;
    }
    return std::min(1.0,
                    static_cast<double>(model_->ticks()) / static_cast<double>(expectedTicks_));
}
