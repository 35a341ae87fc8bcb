#include "playback/model/render_session.h"

#include <algorithm>
#include <cmath>

#include "playback/timing/tune_timing.h"
#include "player/player_view.h"

namespace {

constexpr double pi = 3.14159265358979323846;

uint64_t framesOf(double seconds) {
    return static_cast<uint64_t>(std::llround(std::max(seconds, 0.0) * PlayModel::frameRate));
}

}  // namespace

RenderSession::~RenderSession() = default;

// Without a length the play's own end decides, up to the default: a tune then stops at that many
// ticks and still has its release, which a cut at a length asked for does not wait for.
void RenderSession::capAt(double lengthSeconds, uint64_t tail) {
    capIsTheLimit_ = !(lengthSeconds > 0);
    capFrames_ = capIsTheLimit_ ? framesOf(defaultRenderSeconds) + tail
                                : framesOf(std::min(lengthSeconds, longestRenderSeconds));
}

RenderSession::RenderSession(const uint8_t* image, const RenderOptions& options)
    : options_(options), tune_(std::make_unique<PlayModel>(image)) {
    play_ = tune_.get();
    options_.loops = std::max<uint32_t>(options_.loops, 1);
    capAt(options_.lengthSeconds, PlayModel::maxTailFrames);
    const int16_t tickRate = tune_->player().tickRate();
    const double seconds =
        std::max(defaultRenderSeconds, std::min(options_.lengthSeconds, longestRenderSeconds));
    tune_->setTickLimit(static_cast<uint64_t>(std::ceil(seconds * std::max<int16_t>(tickRate, 1))));
    tune_->fixAudibleChannels(options_.audible);
    fadeFrames_ = framesOf(options_.fadeSeconds);
    // A fade plays on past the last loop while it fades, so no repeat may end the play.
    tune_->setRepeatsToEnd(fadeFrames_ > 0 ? 0 : options_.loops);

    image_ = image;
    expected_ = static_cast<uint64_t>(options_.fadeSeconds * std::max<int16_t>(tickRate, 1));
    if (options_.hasStart && !tune_->skipTo(options_.start)) {
        refusal_ = Refusal::because("order position " + std::to_string(options_.start) +
                                    " is not reached before the tune ends");
        finished_ = true;
    }
    startFrame_ = tune_->frame();
    heldFrom_ = startFrame_;
    if (fadeFrames_ == 0) {
        endFadeFrames_ = framesOf(endFadeSeconds);
        if (!capIsTheLimit_) {
            silentFrom_ = startFrame_ + capFrames_;
        }
    }
}

// A log's end is known from the start: the passes asked for, within the cap; its fade is the last
// seconds before that end.
RenderSession::RenderSession(const RegisterLog& log, const RenderOptions& options)
    : options_(options),
      log_(std::make_unique<LogPlayModel>(log, std::max(options.loops, 1u) - 1)) {
    play_ = log_.get();
    capAt(options_.lengthSeconds, 0);
    log_->fixAudibleChannels(options_.audible);
    const uint64_t end = std::min(log_->lengthFrames(), capFrames_);
    fadeFrames_ = std::min(framesOf(options_.fadeSeconds), end);
    fadeStart_ = end - fadeFrames_;
    fading_ = fadeFrames_ > 0;
    expected_ = std::max<uint64_t>(end, 1);
    if (!fading_) {
        endFadeFrames_ = framesOf(endFadeSeconds);
        silentFrom_ = end;
    }
}

bool RenderSession::cutAtLimit() const {
    if (!capIsTheLimit_) {
        return false;
    }
    return tune_ != nullptr ? tune_->ending() == PlayModel::Ending::TickLimit
                            : log_->lengthFrames() > capFrames_;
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
    if (!capIsTheLimit_) {
        const uint64_t capEnd = startFrame_ + capFrames_;
        const double left = capEnd > frame ? static_cast<double>(capEnd - frame) : 0.0;
        gain = std::min(gain, left / static_cast<double>(fadeFrames_));
    }
    return static_cast<float>(std::clamp(gain, 0.0, 1.0));
}

// Raised cosine: no step where it starts, none where it reaches silence.
float RenderSession::endGainAt(uint64_t frame) const {
    if (frame >= silentFrom_) {
        return 0.0f;
    }
    const uint64_t left = silentFrom_ - frame;
    if (left >= endFadeFrames_) {
        return 1.0f;
    }
    const double part = static_cast<double>(left) / static_cast<double>(endFadeFrames_);
    return static_cast<float>(0.5 - 0.5 * std::cos(pi * part));
}

void RenderSession::splitStems(const std::vector<uint16_t>& players) {
    const size_t count = std::min<size_t>(players.size(), playerChannelCount);
    play_->splitStems(players.data(), static_cast<unsigned>(count));
    held_.resize(1 + count);
}

// The listener's fade, and the end fade, are the same gains on every output.
size_t RenderSession::playInto(float* const* blocks, size_t frames) {
    frames = static_cast<size_t>(std::min<uint64_t>(frames, capFrames_ - made_));
    if (fading_) {
        frames =
            static_cast<size_t>(std::min<uint64_t>(frames, fadeStart_ + fadeFrames_ - playFrame()));
    }
    const uint64_t first = playFrame();
    size_t done = held_.size() > 1 ? play_->render(blocks[0], blocks + 1, frames)
                                   : play_->render(blocks[0], frames);
    if (tune_ != nullptr && fadeFrames_ > 0 && !fading_ &&
        tune_->repeatsHeard() >= options_.loops) {
        fading_ = true;
        fadeStart_ = tune_->lastRepeatFrame();
        // The block may run past the fade's end: what lies beyond it is not handed out.
        done = static_cast<size_t>(std::min<uint64_t>(done, fadeStart_ + fadeFrames_ - first));
    }
    if (fadeFrames_ > 0) {
        for (size_t i = 0; i < done; ++i) {
            const float gain = gainAt(first + i);
            for (size_t k = 0; k < held_.size(); ++k) {
                blocks[k][2 * i] *= gain;
                blocks[k][2 * i + 1] *= gain;
            }
        }
    }
    made_ += done;
    if (play_->over() || done == 0 || made_ >= capFrames_ ||
        (fading_ && playFrame() >= fadeStart_ + fadeFrames_)) {
        playDone_ = true;
    }
    // The final reset starts the tune's release: there the music is over.
    if (fadeFrames_ == 0 && tune_ != nullptr && tune_->phase() != PlayModel::Phase::Playing) {
        silentFrom_ = std::min(silentFrom_, tune_->endFrame());
    }
    return done;
}

void RenderSession::holdFromPlay(size_t frames) {
    const size_t before = held_.front().size();
    float* blocks[1 + playerChannelCount];
    for (size_t k = 0; k < held_.size(); ++k) {
        held_[k].resize(before + 2 * frames);
        blocks[k] = held_[k].data() + before;
    }
    const size_t done = playInto(blocks, frames);
    for (auto& held : held_) {
        held.resize(before + 2 * done);
    }
}

size_t RenderSession::render(float* interleavedStereo, size_t frames) {
    return render(interleavedStereo, nullptr, frames);
}

// The play renders straight into the caller's frames; only what is held back for an end that
// may still come is copied, a few milliseconds a call.
size_t RenderSession::render(float* interleavedStereo, float* const* stems, size_t frames) {
    if (finished_) {
        return 0;
    }
    float* out[1 + playerChannelCount];
    out[0] = interleavedStereo;
    if (stems == nullptr && held_.size() > 1) {
        unwanted_.resize(2 * frames);  // stems nobody takes
    }
    for (size_t k = 1; k < held_.size(); ++k) {
        out[k] = stems != nullptr ? stems[k - 1] : unwanted_.data();
    }
    // What was made before and held back goes first.
    size_t done = std::min(frames, heldFrames());
    for (size_t k = 0; k < held_.size(); ++k) {
        std::copy(held_[k].begin(), held_[k].begin() + static_cast<std::ptrdiff_t>(2 * done),
                  out[k]);
        held_[k].erase(held_[k].begin(), held_[k].begin() + static_cast<std::ptrdiff_t>(2 * done));
    }
    while (!playDone_ && done < frames) {
        float* at[1 + playerChannelCount];
        for (size_t k = 0; k < held_.size(); ++k) {
            at[k] = out[k] + 2 * done;
        }
        done += playInto(at, frames - done);
    }
    // While the end may still come, the last frames made wait, as it may fade them; made on,
    // the end shows itself before it can reach a frame handed out.
    while (!playDone_ && !endKnown() && heldFrames() < endFadeFrames_) {
        // Less than the end fade's few milliseconds of frames, so within any size_t.
        holdFromPlay(static_cast<size_t>(endFadeFrames_ - heldFrames()));
    }
    if (fadeFrames_ == 0) {
        // Only frames within the end fade change: a gain of 1 would leave the rest as they are.
        const uint64_t fadeFrom = silentFrom_ - std::min(silentFrom_, endFadeFrames_);
        const size_t from =
            fadeFrom <= heldFrom_
                ? 0
                : static_cast<size_t>(std::min<uint64_t>(done, fadeFrom - heldFrom_));
        for (size_t k = 0; k < held_.size(); ++k) {
            for (size_t i = from; i < done; ++i) {
                const float gain = endGainAt(heldFrom_ + i);
                out[k][2 * i] *= gain;
                out[k][2 * i + 1] *= gain;
            }
        }
    }
    heldFrom_ += done;
    produced_ += done;
    finished_ = playDone_ && held_.front().empty();
    return done;
}

// A tune's length is played through on its own, about as long as a second of the render itself:
// measured only once a progress is asked for, so that a render nobody watches never pays it.
double RenderSession::progress() const {
    if (finished_) {
        return 1.0;
    }
    if (image_ != nullptr) {
        expected_ =
            std::max<uint64_t>(expected_ + measureTuneLength(image_).ticks * options_.loops, 1);
        image_ = nullptr;
    }
    const double done =
        tune_ != nullptr ? static_cast<double>(tune_->ticks()) : static_cast<double>(playFrame());
    return std::min(1.0, done / static_cast<double>(expected_));
}
