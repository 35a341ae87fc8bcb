// The live mix in the page's audio worklet: the mixer every host plays through
// (host/common/live_mix/live_mixer.h), a play and the notes typed in the editor together, its
// frames at 49716 Hz through the band-limited resampler to the listener's output rate. The
// worklet's thread makes, steers and renders it, so its seeks run there a budget at a time and
// what the mixer lets go of is freed at once. Files are rendered by WebRender, as fmtune render
// makes them.
#ifndef FMTUNE_HOST_WEB_WEB_MIX_H
#define FMTUNE_HOST_WEB_WEB_MIX_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/common/live_mix/live_mixer.h"
#include "playback/resample/band_limited_resampler.h"

class WebMix {
  public:
    explicit WebMix(uint32_t outputRate);
    WebMix(const WebMix&) = delete;
    WebMix& operator=(const WebMix&) = delete;

    // A play of a checked image (playable tick rate), copied, in place of the last.
    void openTune(const uint8_t* image, size_t size);
    // A log read without refusal; `repeats` as LogPlayModel takes them.
    void openLog(RegisterLog log, uint32_t repeats);
    LiveMixer& mixer() { return mixer_; }
    // Seeks from the worklet's own thread, where making the fresh play is fine.
    void seek(uint8_t order);
    void step(int delta);
    // `seconds` on (or back) from where the play stands, landing on that very frame (a tune's
    // play; a log has no time keys, as in fmtune play).
    void seekBy(double seconds);
    // What a seek came to, for the page's notice line ("the tune ends before 3:40"); false when
    // nothing new.
    bool takeNotice(std::string& out);
    // The play just opened is heard first from order position `order`, line `line`.
    void startAt(uint8_t order, uint8_t line);
    // Another build takes over where the play stands, as fmtune play --watch and the editor do.
    void rebuild(const uint8_t* image, size_t size);
    // The audition chip's instruments from a checked image, which is kept; the first opens it.
    void useInstruments(const uint8_t* image, size_t size);

    // Fills `frames` interleaved stereo frames at the output rate.
    void pull(float* interleavedStereo, size_t frames);

    // Where the play stands: phase (-1 none, 0 playing, 1 releasing, 2 finished), the order
    // position, pattern (-1: none) and line of the latest line step, the ticks and frames so far.
    struct State {
        int32_t phase = -1;
        int32_t order = 0;
        int32_t pattern = -1;
        int32_t line = 0;
        uint64_t ticks = 0;
        uint64_t frame = 0;        // synth frames played
        uint32_t pass = 0;         // a log's time round its loop
        uint32_t repeats = 0;      // a tune's repeats heard
        uint64_t repeatFrame = 0;  // the frame of the latest
        bool seeking = false;
        std::array<uint8_t, playerChannelCount> instruments{};
    };
    State state() const;
    // The largest output of each player channel since the last call; 0 for a muted channel, as
    // the page's meters show what is heard.
    void takeChannelPeaks(std::array<uint16_t, playerChannelCount>& peaks);

    // A first sound (LiveMixer::FirstSound) once its frame has been pulled: where it sounded,
    // in output frames counted from the first pulled.
    struct Sounded {
        LiveMixer::FirstSound::Kind kind = LiveMixer::FirstSound::Kind::Note;
        uint32_t id = 0;
        uint64_t frame = 0;
    };
    bool takeSounded(Sounded& out);

  private:
    void freeRetired();
    uint64_t outputFrameOf(uint64_t mixFrame) const;

    uint32_t outputRate_;
    LiveMixer mixer_;
    BandLimitedResampler resampler_;
    std::vector<float> synthBlock_;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> instrumentImages_;
    uint64_t pulled_ = 0;
    static constexpr size_t soundRoom = 16;
    std::array<Sounded, soundRoom> sounds_{};
    size_t soundCount_ = 0;
};

#endif
