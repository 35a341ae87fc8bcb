// What the listener has set for a live play, as one value: pause, the channels heard, the volume
// and looping on past the repeats. One value, so that a host whose keys come from another thread
// hands all four over at once (packed into one 32-bit word), and the mixer applies them together
// at the start of a block rather than one at a time between frames.
#ifndef FMTUNE_HOST_COMMON_LIVE_MIX_LIVE_CONTROLS_H
#define FMTUNE_HOST_COMMON_LIVE_MIX_LIVE_CONTROLS_H

#include <algorithm>
#include <cstdint>

#include "playback/model/channel_halves.h"
#include "playback/view/play_view.h"

struct LiveControls {
    static constexpr int maxVolumePercent = 200;

    bool paused = false;
    uint16_t audible = allPlayerChannels;  // bit p: player channel p heard
    int volumePercent = 100;               // 0..maxVolumePercent, of the chip's own level
    bool keepLooping = false;              // a tune plays on past its repeats

    // The same controls within their ranges.
    LiveControls clamped() const {
        LiveControls within = *this;
        within.audible = static_cast<uint16_t>(audible & allPlayerChannels);
        within.volumePercent = std::clamp(volumePercent, 0, maxVolumePercent);
        return within;
    }

    // Bits 0..8 the channels heard, 9 paused, 10 looping, 16..23 the volume.
    uint32_t packed() const {
        const LiveControls within = clamped();
        return static_cast<uint32_t>(within.audible) | (within.paused ? 1u << 9 : 0u) |
               (within.keepLooping ? 1u << 10 : 0u) |
               static_cast<uint32_t>(within.volumePercent) << 16;
    }
    static LiveControls unpacked(uint32_t word) {
        LiveControls controls;
        controls.audible = static_cast<uint16_t>(word & allPlayerChannels);
        controls.paused = (word & 1u << 9) != 0;
        controls.keepLooping = (word & 1u << 10) != 0;
        controls.volumePercent = static_cast<int>((word >> 16) & 0xFFu);
        return controls;
    }

    bool operator==(const LiveControls& other) const {
        return paused == other.paused && audible == other.audible &&
               volumePercent == other.volumePercent && keepLooping == other.keepLooping;
    }
    bool operator!=(const LiveControls& other) const { return !(*this == other); }

    // What the keys of the play view have set.
    static LiveControls of(const ViewSettings& settings) {
        LiveControls controls;
        controls.paused = settings.paused;
        controls.audible = settings.audible;
        controls.volumePercent = settings.volumePercent;
        controls.keepLooping = settings.keepLooping;
        return controls;
    }
};

#endif
