#include "host/web/web_play.h"

#include <algorithm>

#include "host/web/play_engine.h"
#include "playback/logs/register_log.h"
#include "playback/model/log_play_model.h"

namespace {

// Small enough that a worklet callback of 128 frames never asks for much more than it needs.
constexpr size_t synthStep = 256;

}  // namespace

WebPlay::WebPlay(const uint8_t* image, size_t size, uint32_t outputRate)
    : image_(image, image + size),
      model_(std::make_unique<PlayModel>(image_.data())),
      resampler_(PlayModel::frameRate, outputRate),
      synthBlock_(2 * synthStep) {
    model_->setTickLimit(tickLimit(model_->player()));
}

WebPlay::WebPlay(RegisterLog log, uint32_t outputRate, uint32_t repeats)
    : log_(std::make_unique<RegisterLog>(std::move(log))),
      logModel_(std::make_unique<LogPlayModel>(*log_, repeats)),
      resampler_(LogPlayModel::frameRate, outputRate),
      synthBlock_(2 * synthStep) {}

size_t WebPlay::renderSynth(size_t frames) {
    return logModel_ != nullptr ? logModel_->render(synthBlock_.data(), frames)
                                : model_->render(synthBlock_.data(), frames);
}

bool WebPlay::synthFinished() const {
    return logModel_ != nullptr ? logModel_->finished()
                                : model_->phase() == PlayModel::Phase::Finished;
}

void WebPlay::applyControls(PlayModel& model) const {
    if (model.audibleChannels() != audible_) {
        model.setAudibleChannels(audible_);
    }
    // Turning looping off again ends the play at the next repeat, as the terminal's key does.
    const uint32_t repeats = keepLooping_ ? 0 : model.repeatsHeard() + 1;
    if (model.repeatsToEnd() != repeats) {
        model.setRepeatsToEnd(repeats);
    }
}

void WebPlay::setAudibleChannels(uint16_t players) {
    audible_ = static_cast<uint16_t>(players & allPlayerChannels);
    if (logModel_ != nullptr) {
        logModel_->setAudibleChannels(audible_);
    } else {
        applyControls(*model_);
    }
}

// A log's repeats are fixed when it is opened.
void WebPlay::setKeepLooping(bool keep) {
    keepLooping_ = keep;
    if (model_ != nullptr) {
        applyControls(*model_);
    }
}

void WebPlay::takeChannelPeaks(uint16_t peaks[playerChannelCount]) {
    if (logModel_ != nullptr) {
        logModel_->takeChannelPeaks(peaks);
    } else {
        model_->takeChannelPeaks(peaks);
    }
    // The synth measures ahead of its mask; the page's meters show what is heard, so a muted
    // channel reads 0, as the terminal view puts "muted" where its meter was.
    for (unsigned p = 0; p < playerChannelCount; ++p) {
        if ((audible_ & (1u << p)) == 0) {
            peaks[p] = 0;
        }
    }
}

void WebPlay::heldInstruments(uint8_t instruments[playerChannelCount]) const {
    if (model_ == nullptr) {
        std::fill(instruments, instruments + playerChannelCount, uint8_t{0});
        return;
    }
    const PlayerView view = model_->player();
    for (uint8_t c = 0; c < playerChannelCount; ++c) {
        instruments[c] = view.channel(c).instrument;
    }
}

WebPlay::~WebPlay() = default;

bool WebPlay::finished() const {
    return flushed_ && resampler_.available() == 0;
}

WebPlay::State WebPlay::state() const {
    State now;
    if (logModel_ != nullptr) {
        now.phase = static_cast<int32_t>(logModel_->finished() ? PlayModel::Phase::Finished
                                                               : PlayModel::Phase::Playing);
        now.frame = logModel_->frame();
        now.pass = logModel_->pass();
        return now;
    }
    now.frame = model_->frame();
    now.phase = static_cast<int32_t>(model_->phase());
    const PlayModel::Position at = model_->position();
    now.order = at.order;
    now.pattern = at.pattern;
    now.line = at.line;
    now.ticks = model_->ticks();
    return now;
}

size_t WebPlay::pull(float* interleavedStereo, size_t frames) {
    while (resampler_.available() < frames && !flushed_) {
        const size_t made = renderSynth(synthStep);
        resampler_.push(synthBlock_.data(), made);
        if (synthFinished()) {
            resampler_.finish();
            flushed_ = true;
        }
    }
    const size_t done = resampler_.pull(interleavedStereo, frames);
    std::fill(interleavedStereo + 2 * done, interleavedStereo + 2 * frames, 0.0f);
    playFrames_ += done;
    outputFrames_ += frames;
    return done;
}

void WebPlay::stop() {
    if (logModel_ != nullptr) {
        logModel_->stop();
        return;
    }
    model_->stop();
    seekModel_.reset();
}

void WebPlay::seek(uint8_t order) {
    if (model_ == nullptr || model_->phase() != PlayModel::Phase::Playing) {
        return;
    }
    seekModel_ = std::make_unique<PlayModel>(image_.data());
    seekModel_->setTickLimit(tickLimit(seekModel_->player()));
    applyControls(*seekModel_);
    seekOrder_ = order;
}

bool WebPlay::advanceSeek(size_t frames) {
    if (seekModel_ == nullptr) {
        return true;
    }
    size_t done = 0;
    while (done < frames) {
        // The position names the line the latest line step played; the seek lands on the step
        // that starts the asked position, with the chip as the play left it there.
        const PlayModel::Position at = seekModel_->position();
        if (seekModel_->ticks() > 0 && at.order == seekOrder_ && at.line == 0) {
            model_ = std::move(seekModel_);
            resampler_.clear();
            flushed_ = false;
            return true;
        }
        if (seekModel_->phase() != PlayModel::Phase::Playing) {
            seekModel_.reset();
            return true;
        }
        const size_t step = std::min(synthStep, frames - done);
        seekModel_->render(synthBlock_.data(), step);
        done += step;
    }
    return false;
}
