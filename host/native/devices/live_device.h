// The live mix (host/common/live_mix/live_mixer.h) on the audio device, between two threads: the
// device's callback renders the mixer and publishes what a view shows; the main thread steers it
// through one atomic word of controls and a queue of requests, and frees what the mixer let go
// of. The callback neither allocates, frees nor waits: everything a request needs is made on the
// main thread and handed over, and whatever is retired is handed back. fmtune play and fmtune
// edit both play through it; so will any other live source (a MIDI keyboard's notes through
// note(), an output to a real chip through setTap).
#ifndef FMTUNE_HOST_NATIVE_DEVICES_LIVE_DEVICE_H
#define FMTUNE_HOST_NATIVE_DEVICES_LIVE_DEVICE_H

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/common/live_mix/hand_over.h"
#include "host/common/live_mix/live_mixer.h"

class LiveDevice {
  public:
    using Clock = std::chrono::steady_clock;
    // The device may still hold this many callbacks' worth of audio once the tail is rendered.
    static constexpr int drainCallbacks = 3;

    // With `instruments` (a checked image, kept), an audition chip for notes played live.
    explicit LiveDevice(TuneImage instruments = nullptr);
    ~LiveDevice();
    LiveDevice(const LiveDevice&) = delete;
    LiveDevice& operator=(const LiveDevice&) = delete;

    // The device's callback.
    static void fill(void* context, float* interleavedStereo, size_t frames);

    // Main thread. A request that finds the queue full is dropped, as a key pressed too often;
    // a stop never is.
    void startPlay(std::unique_ptr<PlaySession> session);
    // The play asked last ends as a key ends it, and its release is heard.
    void stopPlay();
    // A stop was asked of the play asked last, rather than its own end coming.
    bool stopAsked() const {
        return playsAsked_ != 0 && stopAsked_.load(std::memory_order_acquire) == playsAsked_;
    }
    // Seeks of the play asked last (nothing for a log), from the image it plays.
    void seekTo(uint8_t order);
    void step(int delta);
    // `seconds` on (back, below 0) in time, landing on that very frame.
    void seekBy(int seconds);
    // Another build takes over where the play stands.
    void rebuild(TuneImage image);
    // A note played live; `keyTime` is when its key came, for the key-to-sound figure.
    void note(NoteEvent event, Clock::time_point keyTime);
    // The audition chip's instruments from another checked image, which is kept.
    void useInstruments(TuneImage image);
    void setControls(const LiveControls& controls) {
        controls_.store(controls.packed(), std::memory_order_relaxed);
    }
    // Writes to `tap` from the callback after next on; it must outlive the device.
    void setTap(RegisterTap* tap);
    // Frees what the mix let go of; call it every pass of the main loop.
    void freeRetired();

    // What the callback published last. The peaks since the last call go into the snapshot.
    PlaySnapshot tuneSnapshot();
    LogSnapshot logSnapshot();
    // A seek's or rebuild's outcome for the view's notice line; empty when nothing new.
    std::string takeNotice();
    // The play asked last runs, or is on its way to the callback.
    bool playing() const;
    // The play asked last is over (its end, or a stop): its release goes on.
    bool ended() const;
    // ... and its release is through the device.
    bool drained() const { return drained_.load(std::memory_order_acquire); }
    // The image the play asked last plays, as far as the main thread knows.
    const TuneImage& image() const { return image_; }
    // Key to first sound, in milliseconds, of each note struck while the audition chip was
    // silent, since the last call.
    std::vector<double> takeLatencies();

  private:
    struct Request {
        enum Kind : uint8_t {
            Start,
            Seek,
            Step,
            Rebuild,
            Note,
            Instruments,
            Tap,
            SeekBy
        } kind = Start;
        int value = 0;  // the order position, the step, or the seconds
        std::unique_ptr<PlaySession> session;
        FreshPlay fresh;
        FreshPlay fallback;
        NoteEvent note;
        Clock::time_point keyTime;
        std::unique_ptr<AuditionModel::Slots> slots;
        RegisterTap* tap = nullptr;
    };
    bool ask(Request& request) { return requests_.put(request); }
    void askAlongThePlay(Request::Kind kind, int value);
    // Callback thread.
    void render(float* interleavedStereo, size_t frames);
    void take(Request& request);
    void handBack();
    void timeNotes();
    void publish();

    LiveMixer mixer_;  // the callback's, once the device runs
    HandOver<Request, 32> requests_;
    HandOver<LiveMixer::Retired, 64> retired_;
    std::atomic<uint32_t> controls_{LiveControls().packed()};

    // Main thread.
    std::vector<TuneImage> keptImages_;  // every image the audition chip's slots point into
    TuneImage image_;
    uint32_t playsAsked_ = 0;
    uint32_t notesAsked_ = 0;
    size_t latenciesRead_ = 0;

    // Plays are numbered from 1 in the order asked, as the mixer numbers them.
    std::atomic<uint32_t> stopAsked_{0};  // every play up to this number is to stop
    std::atomic<uint32_t> playTaken_{0};  // the play the callback holds
    std::atomic<bool> playRunning_{false};
    std::atomic<bool> drained_{false};
    std::atomic<uint32_t> playsAskedShared_{0};

    // Callback thread.
    uint32_t stopped_ = 0;
    int overCallbacks_ = 0;
    static constexpr size_t keyTimeRoom = 64;
    std::array<Clock::time_point, keyTimeRoom> keyTimes_{};  // by note id
    static constexpr size_t overflowRoom = 16;
    std::array<LiveMixer::Retired, overflowRoom> overflow_;  // what the main thread has not taken
    size_t overflowCount_ = 0;

    std::mutex publishedMutex_;
    PlaySnapshot tune_;
    LogSnapshot log_;
    std::array<uint16_t, playerChannelCount> peaks_{};
    PlaySession::Notice notice_{};
    // Written by the callback only, and counted; the main thread reads up to the count.
    static constexpr size_t latencyRoom = 512;
    std::array<double, latencyRoom> latencies_{};
    std::atomic<size_t> latencyCount_{0};
};

#endif
