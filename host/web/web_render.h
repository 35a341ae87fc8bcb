// A whole play rendered for a file in the page's render worker: the same render session as
// `fmtune render` (so the same end, the same bound of an hour, the same samples at 49716 Hz),
// resampled to the file's rate by the band-limited resampler.
#ifndef FMTUNE_HOST_WEB_WEB_RENDER_H
#define FMTUNE_HOST_WEB_WEB_RENDER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "playback/logs/register_log.h"
#include "playback/model/render_session.h"
#include "playback/resample/band_limited_resampler.h"

class WebRender {
  public:
    // The image must come from the intake (checked, playable tick rate); it is copied. `audible`
    // (bit p: player channel p) as fmtune render's --mute and --solo leave it, and a stem's one.
    WebRender(const uint8_t* image, size_t size, uint32_t outputRate,
              uint16_t audible = allPlayerChannels);
    // `log` must have been read without refusal.
    WebRender(RegisterLog log, uint32_t outputRate, uint16_t audible = allPlayerChannels);
    WebRender(const WebRender&) = delete;
    WebRender& operator=(const WebRender&) = delete;

    // Up to `frames` interleaved stereo frames at the output rate; 0 once the play has ended.
    size_t pull(float* interleavedStereo, size_t frames);
    // How far the play has got, 0..1.
    double progress() const { return session_->progress(); }
    // The play would have gone on past the bound, where the file ends.
    bool cutAtLimit() const { return session_->cutAtLimit(); }

  private:
    std::vector<uint8_t> image_;
    RegisterLog log_;  // held for the session, which reads it as it plays
    std::unique_ptr<RenderSession> session_;
    BandLimitedResampler resampler_;
    std::vector<float> synthBlock_;
    bool flushed_ = false;
};

// What the page says when a render was cut at the bound, as `fmtune render` says it.
std::string cutAtLimitNotice(const std::string& name, bool isLog);

#endif
