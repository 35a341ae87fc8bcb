// The mixer: the two sums, taken frame by frame from each slot's outputs where the chip takes
// them (slots above 14 reach the left sum, and above 32 the right, with the frame before's
// output, and the right output runs a whole frame behind its sum), each channel's part heard or
// not by the mask, and handed out as the chip's 16-bit output (or the same divided by 32768).
#ifndef FMTUNE_SYNTH_OPL3_MIXER_H
#define FMTUNE_SYNTH_OPL3_MIXER_H

#include <cstdint>

#include "synth/opl3_chip_state.h"

namespace synth {

// What the mixer reads of a block: every slot's outputs, which of them are all 0 through the
// block (and the frame before it) or only 0 and -1, and the channels' terms and output enables.
struct MixInputs {
    const SlotRows* rows;
    const Channel* channels;
    const bool* blockZero;
    const bool* blockLoud;
    uint32_t mask;
};

class Mixer {
  public:
    void reset();  // the sums of a chip that has not sounded
    // The terms are gathered again before the next frames: a connection, the mask or what the
    // block's outputs are known to be has changed.
    void regather() { fresh_ = false; }

    // Frames [from, from + n) of the block, into the sums handed out next.
    void mix(const MixInputs& in, unsigned from, unsigned n);
    // n frames of a chip at rest.
    void silence(unsigned n);
    // Nothing more to hand out on either side while the chip rests, in the mix or a part.
    bool quiet() const;
    void dropPending();
    // A new mask, heard from the next frame on both sides.
    void maskChanged(uint32_t mask);

    void put(unsigned n, int16_t* interleavedStereo) const;
    void put(unsigned n, float* interleavedStereo) const;
    static void putSilence(unsigned n, int16_t* interleavedStereo);
    static void putSilence(unsigned n, float* interleavedStereo);

    // Parts: outputs beside the mix, each the sum of some channels alone (within the mask), as a
    // mixer whose mask were those channels would hand it out, clipping and all: the stems of one
    // play from the same frames. A part keeps no sums of its own: its right side's first frame
    // is its channels' pending parts, which mix() replaces, so parts are put before the mix.
    static constexpr unsigned partsMax = opl3::channelCount;
    void setParts(const uint32_t* channels, unsigned count);
    unsigned partCount() const { return partCount_; }
    void putParts(const MixInputs& in, unsigned from, unsigned n, int16_t* const* outputs);
    void putParts(const MixInputs& in, unsigned from, unsigned n, float* const* outputs);
    // n frames of a chip at rest, into each part (before silence()).
    void putPartsSilence(unsigned n, int16_t* const* outputs) const;
    void putPartsSilence(unsigned n, float* const* outputs) const;

    // The largest |channel sum| of the frames mixed, per channel, before the mask and the
    // output enables; tracked from the first time they are taken.
    bool trackingPeaks() const { return trackingPeaks_; }
    void trackPeaks(const MixInputs& in, unsigned from, unsigned n);
    void takePeaks(uint16_t peaks[opl3::channelCount]);

  private:
    void gather(const MixInputs& in);
    int32_t partPending(unsigned part) const;
    template <typename Sample>
    void putPartFrames(const MixInputs& in, unsigned from, unsigned n, Sample* const* outputs);
    template <typename Sample>
    void putPartSilence(unsigned n, Sample* const* outputs) const;

    static constexpr unsigned termsMax = 4 * opl3::channelCount;
    // Each side's terms (the loud ones from the front of its array, the quiet from the back),
    // and every channel's right terms for its part of the pending sum, as rows from the block's
    // frame 0 of `rows`.
    struct Terms {
        const SlotRows* rows;
        const int16_t* left[termsMax];
        const int16_t* right[termsMax];
        const int16_t* pending[termsMax];
        uint8_t pendingChannel[termsMax];
        unsigned leftLoud;
        unsigned leftQuiet;
        unsigned rightLoud;
        unsigned rightQuiet;
        unsigned pendingCount;
    };
    Terms terms_ = {};
    bool fresh_ = false;
    // Each part's terms, the loud from the front of a side's array and the quiet from the back.
    struct PartTerms {
        const int16_t* left[termsMax];
        const int16_t* right[termsMax];
        unsigned leftLoud;
        unsigned leftQuiet;
        unsigned rightLoud;
        unsigned rightQuiet;
    };
    PartTerms partTerms_[partsMax] = {};
    uint32_t partChannels_[partsMax] = {};
    unsigned partCount_ = 0;
    uint32_t mask_ = (1u << opl3::channelCount) - 1;
    // The sums of the frames mixed, a frame an entry (right: the sum of the frame before).
    int32_t left_[blockFramesMax + 8];
    int32_t right_[blockFramesMax + 9];
    // The right output runs a frame behind its sum; each channel's part of the pending sum is
    // kept so that a new mask applies from the very next frame on both sides.
    int32_t previousRight_ = 0;
    int16_t pendingRight_[opl3::channelCount] = {};
    uint16_t peaks_[opl3::channelCount] = {};
    bool trackingPeaks_ = false;
};

}  // namespace synth

#endif
