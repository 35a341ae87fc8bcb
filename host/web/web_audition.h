// The audition chip in the audio worklet: notes typed while nothing plays, at the listener's
// output rate through the same band-limited resampler as a play. The worklet's thread makes,
// steers and renders it; the images its instruments come from are kept for its life.
#ifndef FMTUNE_HOST_WEB_WEB_AUDITION_H
#define FMTUNE_HOST_WEB_WEB_AUDITION_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "playback/model/audition_model.h"
#include "playback/resample/band_limited_resampler.h"

class WebAudition {
  public:
    // A checked image the chip loads first.
    WebAudition(const uint8_t* image, size_t size, uint32_t outputRate);

    void useInstruments(const uint8_t* image, size_t size);
    void strike(uint8_t channel, uint8_t note, uint8_t instrument);
    void setAudibleChannels(uint16_t players) { model_->setAudibleChannels(players); }
    // Fills `frames` interleaved stereo frames at the output rate.
    void pull(float* interleavedStereo, size_t frames);

  private:
    std::vector<std::unique_ptr<std::vector<uint8_t>>> images_;
    std::unique_ptr<AuditionModel> model_;
    BandLimitedResampler resampler_;
    std::vector<float> synthBlock_;
};

#endif
