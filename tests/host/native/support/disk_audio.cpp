/*
 * Points the program's sound at a file and measures playback by that file's growth. A test passes
 * the environment from diskAudio to the process it starts, waits until enough frames have been
 * written, then reads the capture back. The waits share one polling loop and differ only in how
 * they arrive at a frame count. Reading drops the whole buffers of silence played before the
 * program's first one, so captures can be compared from the start of the play.
 */
#include "tests/host/native/support/disk_audio.h"

#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "host/native/devices/audio_output.h"

namespace {

constexpr double synthRate = 49716;
constexpr size_t bytesPerFrame = 2 * sizeof(float);

size_t framesIn(double seconds) {
    return static_cast<size_t>(std::llround(seconds * synthRate));
}

// Counts samples, then halves: if the first nonzero sample is the right channel of frame 3, that
// is sample 7 and the result is 3, so a frame with one sounding channel is not silent.
template <typename Sample>
size_t silentFramesOf(const std::vector<Sample>& stereo) {
    size_t sample = 0;
    while (sample < stereo.size() && stereo[sample] == Sample{0}) {
        ++sample;
    }
    return sample / 2;
}

}  // namespace

Environment diskAudio(const std::string& capture) {
    return {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", capture}};
}

size_t capturedFrames(const std::string& path) {
    std::error_code missing;  // the file appears only when the device opens
    // The division drops a frame that is only partly written.
    const uintmax_t size = std::filesystem::file_size(path, missing);
    return missing ? 0 : static_cast<size_t>(size / bytesPerFrame);
}

bool waitForCapturedFrames(const std::string& path, size_t frames, double limitSeconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int64_t>(limitSeconds * 1000));
    // The count is checked before the deadline, so frames already there succeed even with a limit
    // of zero.
    while (capturedFrames(path) < frames) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        poll(nullptr, 0, 10);  // the driver writes a buffer every 20 ms or so
    }
    return true;
}

bool waitForCapture(const std::string& path, double seconds, double limitSeconds) {
    return waitForCapturedFrames(path, framesIn(seconds), limitSeconds);
}

bool waitForMoreCapture(const std::string& path, double seconds, double limitSeconds) {
    // The target is fixed once, from the count at the call, and does not move as the file grows.
    return waitForCapturedFrames(path, capturedFrames(path) + framesIn(seconds), limitSeconds);
}

std::vector<float> readCaptureStereo(const std::string& path) {
    const std::vector<uint8_t> bytes = readFile(path);
    std::vector<float> stereo(bytes.size() / sizeof(float));
    std::memcpy(stereo.data(), bytes.data(), stereo.size() * sizeof(float));
    return stereo;
}

size_t leadingSilentFrames(const std::vector<float>& stereo) {
    return silentFramesOf(stereo);
}

size_t leadingSilentFrames(const std::vector<int16_t>& stereo) {
    return silentFramesOf(stereo);
}

// The device's silence is whole buffers. A few frames of slack keep the count when the play's
// first sound is quieter than a 16-bit step: zero in a render, not quite zero as a float.
std::vector<float> playedFrom(const std::vector<float>& stereo, size_t silentFrames) {
    const auto buffer = static_cast<int64_t>(AudioOutput::defaultBufferFrames);
    // Silence beyond what the play itself has. With buffers of 1024 frames, 1120 silent frames and
    // 100 expected, extra is 1020; the slack makes it 1036, so one buffer goes, which is 2048
    // interleaved samples. Without the slack it would round down to none.
    const int64_t extra =
        static_cast<int64_t>(leadingSilentFrames(stereo)) - static_cast<int64_t>(silentFrames);
    const int64_t slack = 16;
    const int64_t buffers = extra + slack <= 0 ? 0 : (extra + slack) / buffer;
    const auto from = static_cast<size_t>(2 * buffers * buffer);
    return std::vector<float>(stereo.begin() + static_cast<std::ptrdiff_t>(from), stereo.end());
}

std::vector<float> readCapture(const std::string& path, size_t silentFrames) {
    const std::vector<float> stereo = playedFrom(readCaptureStereo(path), silentFrames);
    std::vector<float> mono(stereo.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i) {
        mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    }
    return mono;
}
