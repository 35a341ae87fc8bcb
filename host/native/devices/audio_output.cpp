#include "host/native/devices/audio_output.h"

#include "host/native/devices/sdl_audio.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

const char noDeviceAdvice[] = "try fmtune render -o tune.wav";

Refusal noDevice(const std::string& why) {
    return Refusal::because("no audio device (" + why + "): " + noDeviceAdvice);
}

// While SDL probes its drivers, the sound system libraries it tries print their own complaints
// on stderr; what went wrong comes back through SDL_GetError and is said in one line instead.
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(2);
        const int null = ::open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null >= 0) {
            dup2(null, 2);
        }
        if (null >= 0) {
            ::close(null);
        }
    }
    ~QuietStderr() {
        if (saved_ >= 0) {
            dup2(saved_, 2);
            ::close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

}  // namespace

AudioOutput::AudioOutput() = default;

AudioOutput::~AudioOutput() {
    close();
}

Refusal AudioOutput::open(uint32_t frameRate, Callback callback, void* context,
                          uint16_t bufferFrames) {
    std::string fault;
    sdl_ = SdlAudio::get(fault);
    if (sdl_ == nullptr) {
        return noDevice(fault);
    }
    // The commands catch interrupts themselves, to end through their clean path.
    sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QuietStderr quiet;
    if (sdl_->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return noDevice(sdl_->GetError());
    }
    initialised_ = true;
    callback_ = callback;
    context_ = context;
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(frameRate);
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = bufferFrames;
    wanted.callback = onAudio;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    device_ = sdl_->OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
        const Refusal refusal = noDevice(sdl_->GetError());
        close();
        return refusal;
    }
    bufferFrames_ = obtained.samples;
    sdl_->PauseAudioDevice(device_, 0);
    return Refusal();
}

void AudioOutput::onAudio(void* self, uint8_t* stream, int length) {
    auto* output = static_cast<AudioOutput*>(self);
    // The device was opened for float stereo and SDL converts behind the callback, so the buffer
    // always holds whole float frames.
    output->callback_(output->context_, reinterpret_cast<float*>(stream),
                      static_cast<size_t>(length) / (2 * sizeof(float)));
}

Refusal AudioOutput::openClock(uint32_t frameRate, Callback callback, void* context,
                               uint16_t bufferFrames) {
    callback_ = callback;
    context_ = context;
    bufferFrames_ = bufferFrames;
    clockRunning_.store(true, std::memory_order_release);
    clock_ = std::thread([this, frameRate] { tickClock(frameRate); });
    return Refusal();
}

// As a device asks: a buffer rendered ahead, the next one when its time comes. The times are
// counted from the start, so that a late wake-up is made up rather than carried on.
void AudioOutput::tickClock(uint32_t frameRate) {
    std::vector<float> buffer(2 * bufferFrames_);
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t done = 0; clockRunning_.load(std::memory_order_acquire); done += bufferFrames_) {
        callback_(context_, buffer.data(), bufferFrames_);
        const auto next =
            start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(static_cast<double>(done) / frameRate));
        std::this_thread::sleep_until(next);
    }
}

bool AudioOutput::running() const {
    for (const PlayPeer* peer : peers_) {
        if (!peer->present()) {
            return false;
        }
    }
    if (clock_.joinable()) {
        return clockRunning_.load(std::memory_order_acquire);
    }
    return device_ != 0 && sdl_->GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING;
}

std::string AudioOutput::lostLine() const {
    for (const PlayPeer* peer : peers_) {
        if (!peer->present()) {
            return peer->goneLine();
        }
    }
    return "the audio device went away";
}

void AudioOutput::close() {
    if (clock_.joinable()) {
        clockRunning_.store(false, std::memory_order_release);
        clock_.join();
    }
    if (device_ != 0) {
        sdl_->CloseAudioDevice(device_);
        device_ = 0;
    }
    if (initialised_) {
        sdl_->QuitSubSystem(SDL_INIT_AUDIO);
        initialised_ = false;
    }
}
