#include "playback/play_model.h"

#include <algorithm>

#include "playback/tick_clock.h"

namespace {

// The tail is rendered in short steps so that it ends close to the frame where the synth has
// fallen silent.
constexpr size_t releaseStep = 64;

}  // namespace

PlayModel::PlayModel(const uint8_t* image) {
    const LoadResult loaded = loadTune(player_, image, writeToSynth, &synth_);
    const int16_t rate = player().tickRate();
    tickRate_ = rate > 0 ? static_cast<uint32_t>(rate) : 0;
    if (loaded != LoadResult::Loaded || tickRate_ == 0) {
        // Nothing can be timed; what load wrote still fades out as a tail.
        beginRelease(Ending::Stopped);
        return;
    }
    nextTickFrame_ = tickFrame(1, frameRate, tickRate_);
    notePosition();
}

// Called before a tick: when the countdown is about to run out, this tick's line step plays the
// line the player stands at.
void PlayModel::notePosition() {
    const PlayerView view = player();
    position_.order = view.orderPosition();
    position_.line = view.line();
    position_.pattern = view.patternAtPosition();
}

void PlayModel::writeToSynth(void* context, uint16_t reg, uint8_t value) {
    static_cast<Opl3Synth*>(context)->write(reg, value);
}

void PlayModel::stop() {
    if (phase_ == Phase::Playing) {
        beginRelease(Ending::Stopped);
    }
}

void PlayModel::beginRelease(Ending ending) {
    ending_ = ending;
    if (player().ready()) {
        player_.reset();
    }
    phase_ = Phase::Releasing;
    releaseStart_ = frame_;
}

// Several ticks can share a frame when the tick rate is close to the frame rate.
void PlayModel::runDueTicks() {
    while (phase_ == Phase::Playing && nextTickFrame_ <= frame_) {
        ++ticks_;
        if (player().linePlaysOnNextTick()) {
            notePosition();
        }
        if (player_.tick()) {
            beginRelease(Ending::Repeated);
        } else if (tickLimit_ != 0 && ticks_ >= tickLimit_) {
            beginRelease(Ending::TickLimit);
        }
        nextTickFrame_ = tickFrame(ticks_ + 1, frameRate, tickRate_);
    }
}

size_t PlayModel::render(float* interleavedStereo, size_t frames) {
    size_t done = 0;
    while (done < frames && phase_ != Phase::Finished) {
        size_t step = frames - done;
        if (phase_ == Phase::Playing) {
            runDueTicks();
        }
        if (phase_ == Phase::Playing) {
            step = static_cast<size_t>(std::min<uint64_t>(step, nextTickFrame_ - frame_));
        } else {
            if (synth_.isSilent() || frame_ - releaseStart_ >= maxTailFrames) {
                phase_ = Phase::Finished;
                break;
            }
            step = std::min(step, releaseStep);
            step = static_cast<size_t>(
                std::min<uint64_t>(step, maxTailFrames - (frame_ - releaseStart_)));
        }
        synth_.generate(interleavedStereo + 2 * done, step);
        frame_ += step;
        done += step;
    }
    std::fill(interleavedStereo + 2 * done, interleavedStereo + 2 * frames, 0.0f);
    return done;
}
