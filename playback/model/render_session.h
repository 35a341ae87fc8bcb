// One render job's play: the play model with the listener's choices on top of it (how many
// loops, a fade-out after the last, an order position to start from, channels heard, a cap on
// the length), handed out as frames at the synth's rate until it is over.
#ifndef FMTUNE_PLAYBACK_MODEL_RENDER_SESSION_H
#define FMTUNE_PLAYBACK_MODEL_RENDER_SESSION_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "playback/model/channel_halves.h"
#include "playback/model/play_model.h"

struct RenderOptions {
    uint32_t loops = 1;      // the looped part this many times; the first pass counts
    double fadeSeconds = 0;  // 0: no fade; else fade out over this long after the last loop
    bool hasStart = false;   // start at order position `start` (state by silent playing)
    uint8_t start = 0;
    uint16_t audible = allPlayerChannels;
    double lengthSeconds = 0;  // 0: no cap
};

class RenderSession {
  public:
    // The image must have passed the structural check and have a playable tick rate.
    RenderSession(const uint8_t* image, const RenderOptions& options);

    // Empty when the session can play; else why not (a start position the play never reaches).
    const std::string& problem() const { return problem_; }
    // Fills up to `frames` stereo frames; returns how many. 0 once the session is over.
    size_t render(float* interleavedStereo, size_t frames);
    bool finished() const { return finished_; }
    // Frames handed out so far.
    uint64_t frames() const { return produced_; }
    // How far the play has got, 0..1, by ticks against the length the options ask for.
    double progress() const;
    PlayModel::Ending ending() const { return model_->ending(); }

  private:
    float gainAt(uint64_t frame) const;

    RenderOptions options_;
    std::unique_ptr<PlayModel> model_;
    std::string problem_;
    uint64_t startFrame_ = 0;
    uint64_t capFrames_ = 0;  // 0: none
    uint64_t fadeFrames_ = 0;
    bool fading_ = false;
    uint64_t fadeStart_ = 0;  // model frame where the last loop ended
    uint64_t produced_ = 0;
    uint64_t expectedTicks_ = 1;
    bool finished_ = false;
};

#endif
