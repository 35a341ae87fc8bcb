/*
 * Draws a play out of a render session until it ends, straight into the caller's buffer when the
 * rates match, otherwise in blocks through the resampler, whose held-back tail is flushed once the
 * session has nothing more to give.
 */
#include "host/web/web_render.h"

#include <utility>

#include "host/common/play_session.h"
#include "playback/timing/tune_timing.h"

namespace {

constexpr size_t synthStep = 4096;

RenderOptions hearing(uint16_t audible) {
    RenderOptions options;
    options.audible = audible;
    return options;
}

}  // namespace

// The session gets a pointer into image_, so image_ must be filled first; the order of the members
// in the class sees to that.
WebRender::WebRender(const uint8_t* image, size_t size, uint32_t outputRate, uint16_t audible)
    : image_(image, image + size),
      session_(std::make_unique<RenderSession>(image_.data(), hearing(audible))),
      resampler_(PlaySession::frameRate, outputRate),
      synthBlock_(2 * synthStep) {}

WebRender::WebRender(RegisterLog log, uint32_t outputRate, uint16_t audible)
    : log_(std::move(log)),
      session_(std::make_unique<RenderSession>(log_, hearing(audible))),
      resampler_(PlaySession::frameRate, outputRate),
      synthBlock_(2 * synthStep) {}

size_t WebRender::pull(float* interleavedStereo, size_t frames) {
    // At the play's own rate the frames go straight where they are wanted, not copied through
    // the resampler; the session's frames are the same for calls of any length.
    if (resampler_.passesThrough()) {
        return flushed_ ? 0 : session_->render(interleavedStereo, frames);
    }
    while (resampler_.available() < frames && !flushed_) {
        const size_t made = session_->render(synthBlock_.data(), synthStep);
        resampler_.push(synthBlock_.data(), made);
        // Nothing made means the play has ended: finish() is called once and flushed_ stops the
        // loop for good, so later calls drain what the resampler still holds.
        if (made == 0) {
            resampler_.finish();
            flushed_ = true;
        }
    }
    return resampler_.pull(interleavedStereo, frames);
}

std::string cutAtLimitNotice(const std::string& name, bool isLog) {
    const std::string limit = formatDuration(defaultRenderSeconds, false);
    return name + (isLog ? " does not end" : " did not repeat") + " within " + limit +
           "; the file holds its first " + limit;
}
