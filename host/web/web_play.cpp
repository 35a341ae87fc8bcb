/*
 * Runs a play session at its own frame rate and hands out its sound at the output rate through a
 * resampler. Seeks, steps and rebuilds give the session freshly made plays, then drop what it has
 * let go of. The state comes straight from the session, so it can stand ahead of the sound by what
 * the resampler still holds.
 */
#include "host/web/web_play.h"

#include <algorithm>

namespace {

// Small enough that a worklet callback of 128 frames never asks for much more than it needs.
constexpr size_t synthStep = 256;

}  // namespace

WebPlay::WebPlay(const uint8_t* image, size_t size, uint32_t outputRate)
    : session_(std::make_unique<PlaySession>(
          std::make_shared<const std::vector<uint8_t>>(image, image + size))),
      resampler_(PlaySession::frameRate, outputRate),
      synthBlock_(2 * synthStep) {}

WebPlay::WebPlay(RegisterLog log, uint32_t outputRate, uint32_t repeats)
    : session_(std::make_unique<PlaySession>(std::make_shared<const RegisterLog>(std::move(log)),
                                             repeats)),
      resampler_(PlaySession::frameRate, outputRate),
      synthBlock_(2 * synthStep) {}

// One thread steers and renders here, so what the session lets go of is freed at once.
void WebPlay::freeRetired() {
    PlaySession::Retired retired;
    while (session_->takeRetired(retired)) {
        retired = PlaySession::Retired{};
    }
}

void WebPlay::seek(uint8_t order) {
    session_->seekTo(order, 0, session_->freshPlay());
    freeRetired();
}

void WebPlay::step(int delta) {
    session_->step(delta, session_->freshPlay());
    freeRetired();
}

void WebPlay::startAt(uint8_t order, uint8_t line) {
    // Paused until the seek is done; pull sees starting_ and lifts the pause then.
    session_->setPaused(true);
    session_->seekTo(order, line, session_->freshPlay());
    starting_ = true;
    freeRetired();
}

void WebPlay::rebuild(const uint8_t* image, size_t size) {
    // Both plays are made from this one copy, so the caller's buffer is not needed after the call.
    const TuneImage built = std::make_shared<const std::vector<uint8_t>>(image, image + size);
    session_->rebuild(PlaySession::freshPlay(built), PlaySession::freshPlay(built));
    freeRetired();
}

void WebPlay::takeChannelPeaks(uint16_t peaks[playerChannelCount]) {
    std::array<uint16_t, playerChannelCount> taken;
    session_->takeChannelPeaks(taken);
    const uint16_t audible = session_->audibleChannels();
    for (unsigned p = 0; p < playerChannelCount; ++p) {
        // A muted channel reads 0: with audible 0b101, only the peaks of channels 0 and 2 pass.
        peaks[p] = (audible & (1u << p)) != 0 ? taken[p] : 0;
    }
}

bool WebPlay::finished() const {
    return flushed_ && resampler_.available() == 0;
}

WebPlay::State WebPlay::state() const {
    State now;
    now.frame = session_->frame();
    // 0 while playing, 2 once over, 1 when neither holds.
    now.phase = session_->playing() ? 0 : session_->over() ? 2 : 1;
    // A log fills only frame, phase and pass; the rest keeps its defaults.
    if (!session_->isTune()) {
        now.pass = session_->logSnapshot().pass;
        return now;
    }
    const PlaySnapshot play = session_->tuneSnapshot();
    now.order = play.order;
    now.pattern = play.pattern;
    now.line = play.line;
    now.ticks = play.ticks;
    now.repeats = play.repeats;
    now.repeatFrame = play.repeatFrame;
    now.instruments = play.instruments;
    return now;
}

size_t WebPlay::pull(float* interleavedStereo, size_t frames) {
    if (starting_ && !session_->seeking()) {
        session_->setPaused(false);
        starting_ = false;
    }
    // After the session is over no more input comes, so flushed_ must end this loop even when too
    // few frames are left, and finish is called just once.
    while (resampler_.available() < frames && !flushed_) {
        const size_t made = session_->render(synthBlock_.data(), synthStep);
        resampler_.push(synthBlock_.data(), made);
        if (session_->over()) {
            resampler_.finish();
            flushed_ = true;
        }
    }
    const size_t done = resampler_.pull(interleavedStereo, frames);
    // With 100 of 128 frames done, floats 200 to 255 are zeroed.
    std::fill(interleavedStereo + 2 * done, interleavedStereo + 2 * frames, 0.0f);
    freeRetired();
    return done;
}
