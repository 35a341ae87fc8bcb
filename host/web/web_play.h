// One play of a checked tune at the listener's output rate: the play model's frames at 49716 Hz
// through the band-limited resampler. The audio worklet pulls from it in its own thread; the
// render worker pulls a whole play for a WAV file. A seek builds a second play beside the one that
// sounds and runs it silently up to the asked order position, a budget at a time, so that the
// music goes on until the new play takes over. A register log plays the same way through its own
// model, with no positions to seek to and no instruments to show.
#ifndef FMTUNE_HOST_WEB_WEB_PLAY_H
#define FMTUNE_HOST_WEB_WEB_PLAY_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "playback/model/channel_halves.h"
#include "playback/resample/band_limited_resampler.h"

class PlayModel;
class LogPlayModel;
struct RegisterLog;

class WebPlay {
  public:
    // The image must come from takeFile (checked, playable tick rate); it is copied.
    WebPlay(const uint8_t* image, size_t size, uint32_t outputRate);
    // `log` must have been read without error; `repeats` as LogPlayModel takes them.
    WebPlay(RegisterLog log, uint32_t outputRate, uint32_t repeats);
    ~WebPlay();
    WebPlay(const WebPlay&) = delete;
    WebPlay& operator=(const WebPlay&) = delete;

    // Fills `frames` interleaved stereo frames at the output rate; silence once the play and its
    // release have ended. Returns the frames that belong to the play.
    size_t pull(float* interleavedStereo, size_t frames);

    // Ends the play as a key does: the final reset, then the release.
    void stop();

    // Starts a seek to the first time the play reaches order position `order`.
    void seek(uint8_t order);
    // Runs the pending seek for at most `frames` synth frames. True when nothing is pending any
    // more: it took over, or the play never gets there (the tune repeated or ended first).
    bool advanceSeek(size_t frames);
    bool seeking() const { return seekModel_ != nullptr; }

    bool finished() const;

    // Player channels heard (bit p: channel p) and whether the play goes on past its repeats.
    // Both hold for the play that a seek brings in, as they would for a key pressed after it.
    void setAudibleChannels(uint16_t players);
    void setKeepLooping(bool keep);
    // The largest output of each player channel since the last call; 0 for a muted channel.
    void takeChannelPeaks(uint16_t peaks[playerChannelCount]);
    // The instrument each player channel holds now (0: none).
    void heldInstruments(uint8_t instruments[playerChannelCount]) const;

    // Where the play stands: the model's phase (0 playing, 1 releasing, 2 finished), the order
    // position, pattern (-1: none) and line of the latest line step, and the ticks so far.
    struct State {
        int32_t phase = 0;
        int32_t order = 0;
        int32_t pattern = -1;
        int32_t line = 0;
        uint64_t ticks = 0;
        uint64_t frame = 0;  // synth frames played
        uint32_t pass = 0;   // a log's time round its loop
    };
    State state() const;

    uint64_t outputFrames() const { return outputFrames_; }

  private:
    void applyControls(PlayModel& model) const;
    size_t renderSynth(size_t frames);
    bool synthFinished() const;

    std::vector<uint8_t> image_;
    std::unique_ptr<PlayModel> model_;
    std::unique_ptr<PlayModel> seekModel_;
    std::unique_ptr<RegisterLog> log_;
    std::unique_ptr<LogPlayModel> logModel_;
    uint8_t seekOrder_ = 0;
    BandLimitedResampler resampler_;
    std::vector<float> synthBlock_;
    bool flushed_ = false;
    uint16_t audible_ = allPlayerChannels;
    bool keepLooping_ = false;
    uint64_t playFrames_ = 0;  // output frames of the play so far
    uint64_t outputFrames_ = 0;
};

#endif
