// A whole render for a file the page hands out: the render session every host shares
// (playback/model/render_session.h), so that the page's file is the command line's, its frames at
// 49716 Hz through the band-limited resampler at the rate asked for. The render worker pulls it
// to its end.
#ifndef FMTUNE_HOST_WEB_WEB_RENDER_H
#define FMTUNE_HOST_WEB_WEB_RENDER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "playback/model/render_session.h"
#include "playback/resample/band_limited_resampler.h"

class WebRender {
  public:
    // A checked image with a playable tick rate, once to its repeat; it is copied.
    WebRender(const uint8_t* image, size_t size, uint32_t outputRate);
    // A log read without error, once through.
    WebRender(RegisterLog log, uint32_t outputRate);
    WebRender(const WebRender&) = delete;
    WebRender& operator=(const WebRender&) = delete;

    // Up to `frames` interleaved stereo frames at the output rate; 0 once the render is over.
    size_t pull(float* interleavedStereo, size_t frames);
    bool finished() const { return flushed_ && resampler_.available() == 0; }
    double progress() const { return session_->progress(); }

  private:
    std::vector<uint8_t> image_;
    RegisterLog log_;
    std::unique_ptr<RenderSession> session_;
    BandLimitedResampler resampler_;
    std::vector<float> synthBlock_;
    bool flushed_ = false;
};

#endif
