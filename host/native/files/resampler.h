// Band-limited sample rate conversion of interleaved stereo float audio through libsoxr, at its
// high quality setting: what the synth makes at its own rate, for files at the common rates.
#ifndef FMTUNE_HOST_NATIVE_FILES_RESAMPLER_H
#define FMTUNE_HOST_NATIVE_FILES_RESAMPLER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "outcome/refusal.h"

class Resampler {
  public:
    Resampler();
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    Refusal open(uint32_t inputRate, uint32_t outputRate);
    // Converts `frames` input frames and appends the output frames that are ready to `output`.
    // A null input with 0 frames drains what the filter still holds.
    Refusal process(const float* interleavedStereo, size_t frames, std::vector<float>& output);

  private:
    void* converter_ = nullptr;
    double ratio_ = 1.0;
};

#endif
