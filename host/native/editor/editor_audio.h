// The editor's sound on the audio device, between two threads. The device's callback renders
// the audition chip, always, so that a typed note sounds at once, and the play when one runs,
// the two mixed; it takes requests (a note, new instruments, a play, a stop, a new build) from a
// queue and publishes where the play stands. The main thread makes everything a request needs
// and frees what the callback hands back, so that the callback neither allocates, frees nor
// waits. The time from a key to the first sound of its note out of the callback is measured.
#ifndef FMTUNE_HOST_NATIVE_EDITOR_EDITOR_AUDIO_H
#define FMTUNE_HOST_NATIVE_EDITOR_EDITOR_AUDIO_H

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "host/common/editor_view.h"
#include "host/common/play_session.h"
#include "host/native/devices/hand_over.h"
#include "playback/model/audition_model.h"

class EditorAudio {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t largestCallback = 16384;

    // `instruments`: the image the audition chip loads first; it is kept.
    explicit EditorAudio(TuneImage instruments);
    ~EditorAudio();

    // The device's callback.
    static void fill(void* context, float* interleavedStereo, size_t frames);

    // Main thread. A request that finds the queue full is dropped, as a key pressed too often.
    void strike(uint8_t channel, uint8_t note, uint8_t instrument, Clock::time_point keyTime);
    void useInstruments(TuneImage image);
    void startPlay(std::unique_ptr<PlaySession> session);
    void stopPlay();
    // The play takes a new build at the order position and line it plays.
    void rebuild(TuneImage image);
    // Order positions on from where the play stands, as the play view's arrows step.
    void step(int delta, TuneImage image);
    void setControls(bool paused, uint16_t audible, int volumePercent, bool keepLooping);
    void freeRetired();

    // What the callback published last.
    bool playing() const {
        return playing_.load(std::memory_order_acquire) ||
               startsPending_.load(std::memory_order_acquire) > 0;
    }
    EditorSound sound();
    // Key to first sound, in milliseconds, one figure for each note struck while the audition
    // chip was silent.
    std::vector<double> takeLatencies();

  private:
    struct Request {
        enum Kind : uint8_t { Strike, Instruments, Start, Stop, Rebuild, Step } kind = Strike;
        uint8_t channel = 0;
        uint8_t note = 0;
        uint8_t instrument = 0;
        Clock::time_point keyTime;
        std::unique_ptr<AuditionModel::Slots> slots;
        std::unique_ptr<PlaySession> session;
        FreshPlay fresh;
        FreshPlay fallback;
        int delta = 0;
    };
    struct Retired {
        std::unique_ptr<AuditionModel::Slots> slots;
        std::unique_ptr<PlaySession> session;
        PlaySession::Retired played;
    };
    void render(float* interleavedStereo, size_t frames);
    void take(Request& request);
    void renderPlay(float* interleavedStereo, size_t frames);
    void noteFirstSound(const float* interleavedStereo, size_t frames);
    void publish();
    void retire(Retired& retired);

    std::vector<TuneImage> keptImages_;  // main thread: every image the chip's slots point into
    std::unique_ptr<AuditionModel> audition_;
    std::unique_ptr<PlaySession> play_;
    std::vector<float> playFrames_;
    HandOver<Request, 32> requests_;
    HandOver<Retired, 64> retired_;

    std::atomic<bool> paused_{false};
    std::atomic<uint16_t> audible_{allPlayerChannels};
    std::atomic<int> volumePercent_{100};
    std::atomic<bool> keepLooping_{false};
    std::atomic<bool> playing_{false};
    std::atomic<int> startsPending_{0};  // plays asked for that the callback has not taken yet

    // A note struck from silence and not heard yet: the key's time. A note struck while the
    // chip still sounds would be "heard" at once, so only those from silence are measured.
    // Silence is below -60 dB of full scale: a decayed voice can stay a step or two off zero.
    static constexpr float quiet = 1.0f / 1024.0f;
    bool awaitingSound_ = false;
    bool silent_ = true;  // the chip's last callback was silence
    Clock::time_point keyTime_;

    std::mutex publishedMutex_;
    EditorSound published_;
    std::array<uint16_t, playerChannelCount> peaks_{};
    // Written by the callback only, and counted; the main thread reads up to the count.
    static constexpr size_t latencyRoom = 512;
    std::array<double, latencyRoom> latencies_{};
    std::atomic<size_t> latencyCount_{0};
    size_t latenciesRead_ = 0;
    static constexpr size_t overflowRoom = 16;
    std::array<Retired, overflowRoom> overflow_;  // what the main thread has not taken yet
    size_t overflowCount_ = 0;
};

#endif
