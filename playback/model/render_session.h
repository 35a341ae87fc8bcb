// One render job's play, of a tune or a register log: the play with the listener's choices on top
// (how many loops, a fade-out, an order position to start from, channels heard, a length), handed
// out as frames at the synth's rate until it is over. Every render ends: at the play's own end,
// at the length asked for, or at an hour, whichever comes first; a longer one must be asked for
// with a length, up to a day.
//
// Every render also ends in silence without a click. A tune's play ends with the player's final
// reset, whose sweep over the registers is no part of the music: it keys the next pass's first
// notes, puts every operator's level at its loudest and only then its release at the fastest,
// which a chip answers with a burst of a few milliseconds and a drop to nothing. A log or a
// length cuts the sound wherever it stands. So, unless a fade of the listener's own ends it, the
// last endFadeSeconds before that end fade out along a raised cosine and everything after is
// silent: a tune's release tail is kept as silence, so that a render lasts as long as the play
// does. Up to the fade, the frames are the play's, chip-exact. A tune's end is only known once
// the play gets there, so the last frames made wait until they are known not to need the fade.
#ifndef FMTUNE_PLAYBACK_MODEL_RENDER_SESSION_H
#define FMTUNE_PLAYBACK_MODEL_RENDER_SESSION_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "outcome/refusal.h"
#include "playback/logs/register_log.h"
#include "playback/model/channel_halves.h"
#include "playback/model/log_play_model.h"
#include "playback/model/play_model.h"

// What a render is cut to when nothing ends it sooner: a tune that does not repeat in time, a log
// that claims to last for days. A length asked for may go past it up to the longest render.
constexpr double defaultRenderSeconds = 60 * 60;
constexpr double longestRenderSeconds = 24 * 60 * 60;
// Short against a line of music (a tick at 50 per second lasts 20 ms), long enough that the end
// is heard as the sound stopping, not as a click.
constexpr double endFadeSeconds = 0.005;

struct RenderOptions {
    uint32_t loops = 1;      // the looped part this many times; the first pass counts
    double fadeSeconds = 0;  // 0: no fade; else fade out over this long (see RenderSession)
    bool hasStart = false;   // a tune: start at order position `start` (state by silent playing)
    uint8_t start = 0;
    uint16_t audible = allPlayerChannels;
    double lengthSeconds = 0;  // 0: the play's own end, within defaultRenderSeconds
};

class RenderSession {
  public:
    // A tune's image must have passed the structural check and have a playable tick rate; it
    // fades after its last loop. A log must have been read without refusal and must outlive the
    // session; it fades over the last seconds before its end. Both outlive nothing they are given.
    RenderSession(const uint8_t* image, const RenderOptions& options);
    RenderSession(const RegisterLog& log, const RenderOptions& options);
    ~RenderSession();

    // Why the session cannot play (a start position the play never reaches); none when it can.
    const Refusal& refusal() const { return refusal_; }
    // Fills up to `frames` stereo frames; returns how many. 0 once the session is over.
    size_t render(float* interleavedStereo, size_t frames);
    // Stems beside the mix, from the same play in one pass: stem k the player channels in
    // players[k] alone (within those heard), frame for frame what a session with the same
    // options hearing only them hands out. Before the first render; up to playerChannelCount.
    void splitStems(const std::vector<uint16_t>& players);
    unsigned stemCount() const { return static_cast<unsigned>(held_.size() - 1); }
    // The mix into `interleavedStereo` and stem k into stems[k], as render does.
    size_t render(float* interleavedStereo, float* const* stems, size_t frames);
    bool finished() const { return finished_; }
    // Frames handed out so far, and at most how many there will be in all.
    uint64_t frames() const { return produced_; }
    uint64_t mostFrames() const { return capFrames_; }
    // How far the play has got, 0..1. The first time, for a tune, it plays the tune's length
    // through on its own.
    double progress() const;
    // The render was cut at defaultRenderSeconds: the play would have gone on.
    bool cutAtLimit() const;

  private:
    void capAt(double lengthSeconds, uint64_t tail);
    float gainAt(uint64_t frame) const;
    float endGainAt(uint64_t frame) const;
    uint64_t playFrame() const { return play_->frame(); }
    // Takes up to `frames` more frames from the play into `blocks` (the mix's, then each
    // stem's), the listener's fade applied; returns how many.
    size_t playInto(float* const* blocks, size_t frames);
    // The same after what held_ holds.
    void holdFromPlay(size_t frames);
    size_t heldFrames() const { return held_.front().size() / 2; }
    bool endKnown() const { return fadeFrames_ > 0 || silentFrom_ != noEnd; }

    RenderOptions options_;
    std::unique_ptr<PlayModel> tune_;
    std::unique_ptr<LogPlayModel> log_;
    PlaySource* play_ = nullptr;
    Refusal refusal_;
    uint64_t startFrame_ = 0;
    uint64_t capFrames_ = 0;
    bool capIsTheLimit_ = false;  // no length was asked for
    uint64_t fadeFrames_ = 0;
    bool fading_ = false;
    uint64_t fadeStart_ = 0;  // play frame where the fade begins
    uint64_t made_ = 0;       // frames taken from the play
    uint64_t produced_ = 0;   // frames handed out
    // Ticks of a tune (the fade's until image_ is measured), frames of a log.
    mutable uint64_t expected_ = 1;
    mutable const uint8_t* image_ = nullptr;  // a tune whose length is not measured yet
    bool playDone_ = false;                   // the play has made its last frame
    bool finished_ = false;                   // ... and every frame is handed out

    static constexpr uint64_t noEnd = UINT64_MAX;
    uint64_t endFadeFrames_ = 0;
    uint64_t silentFrom_ = noEnd;  // the play frame where the end fade reaches silence
    // A resize leaves new floats as they are: the play writes every frame that is kept, and
    // zeroing the whole render's frames first cost about as much as the synth at rest.
    template <typename T>
    struct LeftAsIs : std::allocator<T> {
        template <typename U>
        struct rebind {
            using other = LeftAsIs<U>;
        };
        LeftAsIs() = default;
        template <typename U>
        explicit LeftAsIs(const LeftAsIs<U>&) {}
        template <typename U>
        void construct(U* p) {
            ::new (static_cast<void*>(p)) U;
        }
    };
    // Interleaved frames made and not yet handed out: the mix's, then each stem's.
    std::vector<std::vector<float, LeftAsIs<float>>> held_{1};
    uint64_t heldFrom_ = 0;  // the play frame of held_'s first frame
    std::vector<float> unwanted_;
};

#endif
