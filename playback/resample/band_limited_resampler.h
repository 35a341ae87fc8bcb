// Sample rate conversion of interleaved stereo float audio by an exact rational polyphase filter:
// the synth's 49716 Hz to whatever rate the listener's audio device runs at. The filter is a
// Kaiser-windowed sinc designed from the two rates, so every output frame is computed at its
// exact time with no phase interpolation. Push input as it is made and pull output as it is
// wanted; nothing is allocated once the buffers have grown to the largest chunk seen.
#ifndef FMTUNE_PLAYBACK_RESAMPLE_BAND_LIMITED_RESAMPLER_H
#define FMTUNE_PLAYBACK_RESAMPLE_BAND_LIMITED_RESAMPLER_H

#include <cstddef>
#include <cstdint>
#include <vector>

class BandLimitedResampler {
  public:
    struct Design {
        double passbandHz = 0;  // flat up to here
        double stopbandHz = 0;  // attenuated from here
        double attenuationDb = 0;
        unsigned halfTaps = 0;  // input frames on each side of an output frame
        uint32_t phases = 0;    // output rate / gcd of the rates
        uint32_t step = 0;      // input rate / gcd of the rates
    };

    // Equal rates pass the audio through untouched.
    BandLimitedResampler(uint32_t inputRate, uint32_t outputRate);

    void push(const float* interleavedStereo, size_t frames);
    // No more input: the last frames are flushed out, and the output ends at the frame that
    // corresponds to the end of the input.
    void finish();
    // Starts again as if newly made, with the same rates.
    void clear();

    size_t available() const;
    // Takes up to `frames` ready frames; returns how many it wrote.
    size_t pull(float* interleavedStereo, size_t frames);

    const Design& design() const { return design_; }
    bool passesThrough() const { return design_.phases == design_.step; }

    // How many output frames `inputFrames` input frames make once finished: every output frame
    // whose time lies before the end of the input.
    static uint64_t outputFrames(uint64_t inputFrames, uint32_t inputRate, uint32_t outputRate);

  private:
    void makeFilter(uint32_t inputRate, uint32_t outputRate);
    void compact();

    Design design_;
    std::vector<float> coefficients_;  // phases x (2 halfTaps), phase-major
    std::vector<float> input_;         // interleaved; input_[0] is frame base_
    size_t consumed_ = 0;              // frames at the front of input_ no output needs any more
    int64_t base_ = 0;                 // absolute input frame held at input_[0]
    int64_t position_ = 0;             // absolute input frame at or before the next output
    uint32_t phase_ = 0;               // the next output's offset past position_, in 1/phases
    uint64_t produced_ = 0;
    uint64_t pushed_ = 0;
    bool finished_ = false;
    uint64_t outputLimit_ = 0;  // meaningful once finished
};

#endif
