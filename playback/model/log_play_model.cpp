#include "playback/model/log_play_model.h"

#include <algorithm>

LogPlayModel::LogPlayModel(const RegisterLog& log, uint32_t repeats)
    : log_(log), repeats_(log.looped ? repeats : 0), next_(log) {
    if (repeats_ == forever) {
        endFrame_ = UINT64_MAX;
    } else {
        endFrame_ = logFrame(log_.length + uint64_t{repeats_} * log_.loopLength(), log_.timeRate);
    }
}

void LogPlayModel::fixAudibleChannels(uint16_t players) {
    setAudibleChannels(players);
    synth_.fixChannelMask(chipChannelMask(audible_));
}

void LogPlayModel::setAudibleChannels(uint16_t players) {
    audible_ = static_cast<uint16_t>(players & allPlayerChannels);
    synth_.setChannelMask(chipChannelMask(audible_));
}

void LogPlayModel::takeChannelPeaks(uint16_t peaks[playerChannelCount]) {
    uint16_t chip[opl3::channelCount];
    synth_.takeChannelPeaks(chip);
    playerChannelPeaks(chip, peaks);
}

// Each pass's times are taken from the log's clock, not added up in frames, so that a long play
// of a loop neither drifts nor gathers rounding.
uint64_t LogPlayModel::frameOf(uint64_t time, uint32_t pass) const {
    return logFrame(time + uint64_t{pass} * log_.loopLength(), log_.timeRate);
}

uint64_t LogPlayModel::passEndFrame() const {
    return logFrame(log_.length + uint64_t{pass_} * log_.loopLength(), log_.timeRate);
}

// The log's own frame for the next write, or the frame after the previous write's when the log
// puts several writes on one frame: the chip takes them one at a time.
uint64_t LogPlayModel::nextWriteFrame() const {
    const uint64_t recorded = frameOf(next_.write().time, pass_);
    const uint64_t free = clock_.nextFreeFrame();
    return recorded > free ? recorded : free;
}

void LogPlayModel::applyDueWrites() {
    for (;;) {
        if (next_.atEnd()) {
            // The next pass begins when this one's time is up, even if its section is empty.
            if (pass_ >= repeats_ || passEndFrame() > frame_) {
                return;
            }
            ++pass_;
            next_.toLoop();
            continue;
        }
        if (nextWriteFrame() > frame_) {
            return;
        }
        clock_.place(frameOf(next_.write().time, pass_));
        synth_.write(next_.write().reg, next_.write().value);
        listener_(frame_, next_.write().reg, next_.write().value);
        next_.advance();
    }
}

void LogPlayModel::splitStems(const uint16_t* players, unsigned count) {
    splitSynthStems(synth_, players, count);
}

size_t LogPlayModel::render(float* interleavedStereo, size_t frames) {
    return render(interleavedStereo, nullptr, frames);
}

size_t LogPlayModel::render(float* interleavedStereo, float* const* stems, size_t frames) {
    size_t done = 0;
    while (done < frames && !finished()) {
        applyDueWrites();
        uint64_t step = std::min<uint64_t>(frames - done, endFrame_ - frame_);
        if (!next_.atEnd()) {
            step = std::min(step, nextWriteFrame() - frame_);
        } else if (pass_ < repeats_) {
            step = std::min(step, passEndFrame() - frame_);
        }
        generateWithStems(synth_, interleavedStereo, stems, done, static_cast<size_t>(step));
        frame_ += step;
        done += static_cast<size_t>(step);
    }
    std::fill(interleavedStereo + 2 * done, interleavedStereo + 2 * frames, 0.0f);
    for (unsigned k = 0; stems != nullptr && k < synth_.partCount(); ++k) {
        std::fill(stems[k] + 2 * done, stems[k] + 2 * frames, 0.0f);
    }
    return done;
}
