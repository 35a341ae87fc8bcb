// What a play is to whoever renders or steers it, a tune or a register log alike: frames at the
// synth's rate until it is over, a stop, the channels heard and their peaks. What only one kind
// has (order positions and seeks for a tune, passes for a log) stays with that kind.
#ifndef FMTUNE_PLAYBACK_MODEL_PLAY_SOURCE_H
#define FMTUNE_PLAYBACK_MODEL_PLAY_SOURCE_H

#include <cstddef>
#include <cstdint>

#include "playback/model/channel_halves.h"
#include "playback/model/write_listener.h"

class PlaySource {
  public:
    virtual ~PlaySource() = default;

    // Fills `frames` interleaved stereo frames; returns how many belong to the play, the rest
    // being silence after its end.
    virtual size_t render(float* interleavedStereo, size_t frames) = 0;
    // Stems beside the mix, all from the one play: stem k is the player channels in players[k]
    // alone (within those heard), frame for frame what the same play hearing only them gives.
    // Up to playerChannelCount; count 0 for none.
    virtual void splitStems(const uint16_t* players, unsigned count) = 0;
    // The mix into `interleavedStereo` and stem k into stems[k], as render does.
    virtual size_t render(float* interleavedStereo, float* const* stems, size_t frames) = 0;
    // Ends the play from the current frame, as a key does; what sounds is released or cut.
    virtual void stop() = 0;
    // Still playing: not stopped, not ended (a tune's release tail is after its play).
    virtual bool playing() const = 0;
    // Nothing more to render.
    virtual bool over() const = 0;
    virtual uint64_t frame() const = 0;

    // Player channels heard (bit p: channel p); unheard ones still get every write, so that
    // bringing one back sounds at once and exactly.
    virtual void setAudibleChannels(uint16_t players) = 0;
    virtual uint16_t audibleChannels() const = 0;
    // The largest output of each player channel since the last call.
    virtual void takeChannelPeaks(uint16_t peaks[playerChannelCount]) = 0;

    // Every write the chip takes from now on also goes to `listener`, at the play's own frame.
    virtual void listenToWrites(WriteListener listener) = 0;
    // What the play's chip holds in a register (reg 0x000..0x1FF): the last value written.
    virtual uint8_t chipRegister(uint16_t reg) const = 0;
};

#endif
