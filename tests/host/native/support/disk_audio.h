// SDL's disk driver stands in for the audio device: it takes the float stereo frames at the
// synth's rate as they are and writes them to a file, at the pace of a real device. What the
// tests read back, and the events they wait for: the device having played so much.
#ifndef FMTUNE_TESTS_HOST_NATIVE_SUPPORT_DISK_AUDIO_H
#define FMTUNE_TESTS_HOST_NATIVE_SUPPORT_DISK_AUDIO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/host/native/support/fmtune_process.h"

Environment diskAudio(const std::string& capture);

// Frames the driver has written so far (0 before the device opens).
size_t capturedFrames(const std::string& path);
// Waits, at most `limitSeconds`, until the driver has written `frames` frames.
bool waitForCapturedFrames(const std::string& path, size_t frames, double limitSeconds);
// Waits until `seconds` of audio have been written, from the start or from now.
bool waitForCapture(const std::string& path, double seconds, double limitSeconds);
bool waitForMoreCapture(const std::string& path, double seconds, double limitSeconds);

// Interleaved stereo, as the device played it. SDL opens a device paused and fmtune starts it at
// once, but the device's thread may run first: on a busy machine it plays a whole buffer of
// silence (or more) before the first one fmtune fills. `playedFrom` drops those buffers, past
// the `silentFrames` the play itself starts with (a render's leading zeros, say).
std::vector<float> readCaptureStereo(const std::string& path);
std::vector<float> playedFrom(const std::vector<float>& stereo, size_t silentFrames = 0);
// Both channels averaged, from the play's start.
std::vector<float> readCapture(const std::string& path, size_t silentFrames = 0);

// Leading frames whose samples are all zero, of a capture or of a render.
size_t leadingSilentFrames(const std::vector<float>& stereo);
size_t leadingSilentFrames(const std::vector<int16_t>& stereo);

#endif
