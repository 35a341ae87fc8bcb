#include "playback/model/play_model.h"

#include <algorithm>
#include <iterator>

#include "playback/model/channel_halves.h"
#include "playback/timing/write_pacing.h"
#include "player/player_view.h"
#include "player/tune_image.h"

namespace {

// The tail is rendered in short steps so that it ends close to the frame where the synth has
// fallen silent.
constexpr size_t releaseStep = 64;
// Frames a silent run renders at a time.
constexpr size_t skipStep = 1024;

}  // namespace

PlayModel::PlayModel(const uint8_t* image) {
    const LoadResult loaded = loadTune(player_, image, queueWrite, this);
    const int16_t rate = player().tickRate();
    tickRate_ = rate > 0 ? static_cast<uint32_t>(rate) : 0;
    if (loaded != LoadResult::Loaded || tickRate_ == 0) {
        // Nothing can be timed; what load wrote still fades out as a tail.
        beginRelease(Ending::Stopped);
        return;
    }
    scheduleNextTick();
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

void PlayModel::queueWrite(void* context, uint16_t reg, uint8_t value) {
    auto* model = static_cast<PlayModel*>(context);
    model->writes_.add(model->dueSample_, reg, value);
}

void PlayModel::scheduleNextTick() {
    nextTickFrame_ = writes_.firstFrameFor(pacing::tickDueSample(ticks_ + 1, tickRate_));
}

// A stop is heard from the frame the play has reached: the reset is due at the first sample whose
// write lands there, behind whatever the last tick still has on its way.
void PlayModel::stop() {
    if (phase_ == Phase::Playing) {
        dueSample_ = pacing::firstSampleAtFrame(frame_);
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
        runTick();
    }
}

void PlayModel::runTick() {
    ++ticks_;
    dueSample_ = pacing::tickDueSample(ticks_, tickRate_);
    const PlayerView view(player_);
    const bool stepping = view.linePlaysOnNextTick();
    const uint8_t lineBefore = view.line();
    if (stepping) {
        notePosition();
    }
    const bool playerRepeated = player_.tick();
    noteRepeat(playerRepeated, lineBefore, stepping);
    if (repeatsToEnd_ != 0 && repeats_.heard() >= repeatsToEnd_) {
        beginRelease(Ending::Repeated);
    } else if (tickLimit_ != 0 && ticks_ >= tickLimit_) {
        beginRelease(Ending::TickLimit);
    }
    scheduleNextTick();
}

void PlayModel::noteRepeat(bool playerRepeated, uint8_t lineBefore, bool stepped) {
    if (repeats_.tickWasRepeat(PlayerView(player_), playerRepeated, stepped, lineBefore)) {
        lastRepeatFrame_ = frame_;
    }
}

void PlayModel::fixAudibleChannels(uint16_t players) {
    setAudibleChannels(players);
    synth_.fixChannelMask(chipChannelMask(audiblePlayers_));
}

void PlayModel::setAudibleChannels(uint16_t players) {
    audiblePlayers_ = static_cast<uint16_t>(players & allPlayerChannels);
    synth_.setChannelMask(chipChannelMask(audiblePlayers_));
}

void PlayModel::takeChannelPeaks(uint16_t peaks[playerChannelCount]) {
    uint16_t chip[opl3::channelCount];
    synth_.takeChannelPeaks(chip);
    playerChannelPeaks(chip, peaks);
}

bool PlayModel::skipTo(uint8_t order, uint8_t line) {
    Skip skip = Skip::OnTheWay;
    while (skip == Skip::OnTheWay) {
        skip = skipToward(order, line, UINT64_MAX);
    }
    return skip == Skip::Arrived;
}

PlayModel::Skip PlayModel::skipToward(uint8_t order, uint8_t line, uint64_t budget) {
    float scratch[2 * skipStep];
    const uint64_t until = budget > UINT64_MAX - frame_ ? UINT64_MAX : frame_ + budget;
    while (phase_ == Phase::Playing) {
        writes_.applyDue(frame_, synth_);
        if (frame_ < nextTickFrame_) {
            if (frame_ >= until) {
                return Skip::OnTheWay;
            }
            const uint64_t next = std::min({nextTickFrame_, writes_.nextFrame(), until});
            const size_t step = static_cast<size_t>(std::min<uint64_t>(skipStep, next - frame_));
            synth_.generate(scratch, step);
            frame_ += step;
            continue;
        }
        const PlayerView view(player_);
        if (view.linePlaysOnNextTick() &&
            (view.orderPosition() > order ||
             (view.orderPosition() == order && view.line() >= line))) {
            return Skip::Arrived;
        }
        runTick();
    }
    return Skip::Ended;
}

PlayModel::Skip PlayModel::skipToFrame(uint64_t target, uint64_t budget) {
    float scratch[2 * skipStep];
    const uint64_t until = budget > UINT64_MAX - frame_ ? UINT64_MAX : frame_ + budget;
    while (phase_ == Phase::Playing) {
        if (frame_ >= target) {
            return Skip::Arrived;
        }
        writes_.applyDue(frame_, synth_);
        if (frame_ < nextTickFrame_) {
            if (frame_ >= until) {
                return Skip::OnTheWay;
            }
            const uint64_t next = std::min({nextTickFrame_, writes_.nextFrame(), until, target});
            const size_t step = static_cast<size_t>(std::min<uint64_t>(skipStep, next - frame_));
            synth_.generate(scratch, step);
            frame_ += step;
            continue;
        }
        runTick();
    }
    return Skip::Ended;
}

void PlayModel::splitStems(const uint16_t* players, unsigned count) {
    splitSynthStems(synth_, players, count);
}

size_t PlayModel::render(float* interleavedStereo, size_t frames) {
    return render(interleavedStereo, nullptr, frames);
}

size_t PlayModel::render(float* interleavedStereo, float* const* stems, size_t frames) {
    size_t done = 0;
    while (done < frames && phase_ != Phase::Finished) {
        size_t step = frames - done;
        if (phase_ == Phase::Playing) {
            runDueTicks();
        }
        writes_.applyDue(frame_, synth_);
        if (phase_ == Phase::Playing) {
            step = static_cast<size_t>(std::min<uint64_t>(step, nextTickFrame_ - frame_));
        } else {
            // The release is over once the reset is out and the synth has fallen silent.
            const uint64_t tail = frame_ - releaseStart_;
            if ((writes_.empty() && synth_.isSilent()) || tail >= maxTailFrames) {
                phase_ = Phase::Finished;
                break;
            }
            step = std::min(step, releaseStep);
            step = static_cast<size_t>(std::min<uint64_t>(step, maxTailFrames - tail));
        }
        step = static_cast<size_t>(std::min<uint64_t>(step, writes_.nextFrame() - frame_));
        generateWithStems(synth_, interleavedStereo, stems, done, step);
        frame_ += step;
        done += step;
    }
    std::fill(interleavedStereo + 2 * done, interleavedStereo + 2 * frames, 0.0f);
    for (unsigned k = 0; stems != nullptr && k < synth_.partCount(); ++k) {
        std::fill(stems[k] + 2 * done, stems[k] + 2 * frames, 0.0f);
    }
    return done;
}
