// One play of a checked tune or a register log at the listener's output rate: the play session
// every host shares (host/common/play_session.h), its frames at 49716 Hz through the band-limited
// resampler. The audio worklet pulls from it in its own thread, which also steers it, so its seeks
// run there a budget at a time. Files are rendered by WebRender, as fmtune render makes them.
#ifndef FMTUNE_HOST_WEB_WEB_PLAY_H
#define FMTUNE_HOST_WEB_WEB_PLAY_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/common/play_session.h"
#include "playback/resample/band_limited_resampler.h"

class WebPlay {
  public:
    // The image must come from takeFile (checked, playable tick rate); it is copied.
    WebPlay(const uint8_t* image, size_t size, uint32_t outputRate);
    // `log` must have been read without error; `repeats` as LogPlayModel takes them.
    WebPlay(RegisterLog log, uint32_t outputRate, uint32_t repeats);
    WebPlay(const WebPlay&) = delete;
    WebPlay& operator=(const WebPlay&) = delete;

    // Fills `frames` interleaved stereo frames at the output rate; silence once the play and its
    // release have ended. Returns the frames that belong to the play.
    size_t pull(float* interleavedStereo, size_t frames);

    PlaySession& session() { return *session_; }
    // Seeks from the worklet's own thread, where making the fresh play is fine.
    void seek(uint8_t order);
    void step(int delta);
    // Heard first from order position `order`, line `line`: silent until the seek gets there.
    void startAt(uint8_t order, uint8_t line);
    // Another build takes over where the play stands, as fmtune play --watch and the editor do.
    void rebuild(const uint8_t* image, size_t size);

    bool finished() const;
    // The largest output of each player channel since the last call; 0 for a muted channel, as
    // the page's meters show what is heard.
    void takeChannelPeaks(uint16_t peaks[playerChannelCount]);

    // Where the play stands: phase (0 playing, 1 releasing, 2 finished), the order position,
    // pattern (-1: none) and line of the latest line step, the ticks and frames so far.
    struct State {
        int32_t phase = 0;
        int32_t order = 0;
        int32_t pattern = -1;
        int32_t line = 0;
        uint64_t ticks = 0;
        uint64_t frame = 0;        // synth frames played
        uint32_t pass = 0;         // a log's time round its loop
        uint32_t repeats = 0;      // a tune's repeats heard
        uint64_t repeatFrame = 0;  // the frame of the latest
        std::array<uint8_t, playerChannelCount> instruments{};
    };
    State state() const;

  private:
    void freeRetired();

    std::unique_ptr<PlaySession> session_;
    BandLimitedResampler resampler_;
    std::vector<float> synthBlock_;
    bool flushed_ = false;
    bool starting_ = false;  // paused until the seek of startAt arrives
};

#endif
