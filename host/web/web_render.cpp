#include "host/web/web_render.h"

#include <utility>

namespace {

constexpr size_t synthStep = 4096;

}  // namespace

WebRender::WebRender(const uint8_t* image, size_t size, uint32_t outputRate)
    : image_(image, image + size),
      session_(std::make_unique<RenderSession>(image_.data(), RenderOptions{})),
      resampler_(PlayModel::frameRate, outputRate),
      synthBlock_(2 * synthStep) {}

WebRender::WebRender(RegisterLog log, uint32_t outputRate)
    : log_(std::move(log)),
      session_(std::make_unique<RenderSession>(log_, RenderOptions{})),
      resampler_(PlayModel::frameRate, outputRate),
      synthBlock_(2 * synthStep) {}

size_t WebRender::pull(float* interleavedStereo, size_t frames) {
    while (resampler_.available() < frames && !flushed_) {
        const size_t made = session_->render(synthBlock_.data(), synthStep);
        resampler_.push(synthBlock_.data(), made);
        if (session_->finished()) {
            resampler_.finish();
            flushed_ = true;
        }
    }
    return resampler_.pull(interleavedStereo, frames);
}
