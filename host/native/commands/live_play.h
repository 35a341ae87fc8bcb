// A play session on the audio device, between two threads: the device's callback renders the
// session and publishes where it stands; the main thread reads keys, steers the session through
// atomics and a queue of requests, and frees what the session let go of. The callback neither
// allocates, frees nor waits: what a seek needs is made by the main thread and handed over, and
// what the session retires is handed back.
#ifndef FMTUNE_HOST_NATIVE_COMMANDS_LIVE_PLAY_H
#define FMTUNE_HOST_NATIVE_COMMANDS_LIVE_PLAY_H

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "host/common/play_session.h"
#include "host/native/commands/play_loop.h"
#include "host/native/devices/hand_over.h"

class LivePlay : public PlayFlags {
  public:
    explicit LivePlay(std::unique_ptr<PlaySession> session);
    ~LivePlay();

    // The device's callback.
    static void fill(void* context, float* interleavedStereo, size_t frames);

    // Main thread. A request that finds the queue full is dropped, as a key pressed too often.
    void seekTo(uint8_t order);
    void step(int delta);
    // `seconds` on (back, below 0) in time, landing on that very frame.
    void seekBy(int seconds);
    void rebuild(TuneImage image);
    void setKeepLooping(bool keep) { keepLooping.store(keep, std::memory_order_relaxed); }
    // Frees what the session let go of; call it every pass of the main loop.
    void freeRetired();
    // Where the play stood after the latest callback; the peaks since the last call go in.
    PlaySnapshot tuneSnapshot();
    LogSnapshot logSnapshot();
    // A seek's or rebuild's outcome for the view's notice line; empty when nothing new.
    std::string takeNotice();
    // The image the callback plays now, as far as the main thread knows: the last one asked.
    const TuneImage& image() const { return image_; }

    std::atomic<bool> keepLooping{false};

  private:
    struct Request {
        enum Kind : uint8_t { SeekTo, Step, Rebuild, SeekBy } kind = SeekTo;
        int value = 0;  // the order position, the step, or the seconds
        FreshPlay fresh;
        FreshPlay fallback;
    };
    void render(float* interleavedStereo, size_t frames);
    void takeRequests();
    void publish();

    std::unique_ptr<PlaySession> session_;  // the callback's, once the device runs
    TuneImage image_;
    HandOver<Request, 8> requests_;
    HandOver<PlaySession::Retired, 64> retired_;
    int silentCallbacks_ = 0;

    std::mutex publishedMutex_;
    PlaySnapshot tune_;
    LogSnapshot log_;
    std::array<uint16_t, playerChannelCount> peaks_{};
    std::array<char, 96> notice_{};
};

#endif
