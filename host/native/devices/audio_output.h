// The default audio device through SDL2 (loaded when a device is first opened), opened at the
// synth's own frame rate in 32-bit float stereo; SDL converts to whatever the device takes. The
// device pulls audio through a callback on its own thread, which must neither block nor allocate.
#ifndef FMTUNE_HOST_NATIVE_DEVICES_AUDIO_OUTPUT_H
#define FMTUNE_HOST_NATIVE_DEVICES_AUDIO_OUTPUT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host/native/devices/play_peer.h"
#include "outcome/refusal.h"

struct SdlAudio;

class AudioOutput {
  public:
    // Fills `frames` interleaved stereo float frames.
    using Callback = void (*)(void* context, float* interleavedStereo, size_t frames);

    AudioOutput();
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the default device and starts the callbacks at once: everything the context holds
    // must be set up before. A device left paused meanwhile would play silence ahead of the
    // play. A refusal is one line saying what is missing and what to do.
    // `bufferFrames`: what each callback is asked for; fewer answer a key sooner and need a
    // callback that keeps up more often.
    Refusal open(uint32_t frameRate, Callback callback, void* context,
                 uint16_t bufferFrames = defaultBufferFrames);
    // About 20 ms at the synth's rate: short enough that a key stops the sound at once, long
    // enough for the callback to keep up on a loaded machine.
    static constexpr uint16_t defaultBufferFrames = 1024;
    // No sound device: the callbacks come from a thread of this one's on the monotonic clock, a
    // buffer at a time, and their sound is thrown away, for a play heard on a real chip alone.
    Refusal openClock(uint32_t frameRate, Callback callback, void* context,
                      uint16_t bufferFrames = defaultBufferFrames);
    // The play needs `peer` too: once it is gone, running() is false. It must outlive this.
    void needAlso(const PlayPeer* peer) { peers_.push_back(peer); }
    // False once the device or a peer has gone away (unplugged, server ended).
    bool running() const;
    // What went away, as one line: "the audio device went away", or a peer's.
    std::string lostLine() const;
    // Stops the callbacks and closes the device; called by the destructor too.
    void close();

    // Frames the device asks for per callback.
    size_t bufferFrames() const { return bufferFrames_; }

  private:
    static void onAudio(void* self, uint8_t* stream, int length);
    void tickClock(uint32_t frameRate);

    const SdlAudio* sdl_ = nullptr;
    uint32_t device_ = 0;
    bool initialised_ = false;
    size_t bufferFrames_ = 0;
    Callback callback_ = nullptr;
    void* context_ = nullptr;
    std::vector<const PlayPeer*> peers_;
    std::thread clock_;
    std::atomic<bool> clockRunning_{false};
};

#endif
