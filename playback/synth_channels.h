// The synth's per-channel output mask and peak measurement, reached through one seam so that the
// play model builds against a synth that has not grown them yet: there, every channel stays heard
// and no peaks are reported (the functions answer false).
#ifndef FMTUNE_PLAYBACK_SYNTH_CHANNELS_H
#define FMTUNE_PLAYBACK_SYNTH_CHANNELS_H

#include <cstdint>
#include <utility>

#include "playback/channel_halves.h"

namespace synth_channels {

template <typename Synth>
auto setMask(Synth& synth, uint32_t audible, int) -> decltype(synth.setChannelMask(audible), true) {
    synth.setChannelMask(audible);
    return true;
}
template <typename Synth>
bool setMask(Synth&, uint32_t, long) {
    return false;
}

template <typename Synth>
auto takePeaks(Synth& synth, uint16_t* peaks, int)
    -> decltype(synth.takeChannelPeaks(peaks), true) {
    synth.takeChannelPeaks(peaks);
    return true;
}
template <typename Synth>
bool takePeaks(Synth&, uint16_t* peaks, long) {
    for (unsigned c = 0; c < chipChannelCount; ++c) {
        peaks[c] = 0;
    }
    return false;
}

template <typename Synth, typename = void>
struct HasMask {
    static constexpr bool value = false;
};
template <typename Synth>
struct HasMask<Synth, decltype(void(std::declval<Synth&>().setChannelMask(0u)))> {
    static constexpr bool value = true;
};

}  // namespace synth_channels

#endif
