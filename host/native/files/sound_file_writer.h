// 16-bit PCM sound files through libsndfile: WAV or FLAC, chosen by the file name's extension.
#ifndef FMTUNE_HOST_NATIVE_FILES_SOUND_FILE_WRITER_H
#define FMTUNE_HOST_NATIVE_FILES_SOUND_FILE_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "outcome/refusal.h"

enum class SoundFileFormat : uint8_t { Unknown, Wav, Flac };

// By extension, in any letter case: ".wav" or ".flac".
SoundFileFormat soundFileFormatOf(const std::string& path);

class SoundFileWriter {
  public:
    SoundFileWriter();
    ~SoundFileWriter();
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    // Starts a stereo file on an open descriptor, which stays the caller's. `large`: a WAV file
    // that may pass 4 GiB is written as RF64, whose sizes do not wrap.
    Refusal open(int fd, SoundFileFormat format, uint32_t sampleRate, bool large = false);
    // Interleaved stereo in -1..1, each sample rounded to the nearest step of 1/32768; louder
    // samples are clipped, not wrapped. Held a while before they reach the file: a failure to
    // write them may be told by a later write or by close.
    Refusal write(const float* interleavedStereo, size_t frames);
    // Finishes the file's headers.
    Refusal close();

  private:
    Refusal flush();  // the samples held, to the file
    void* file_ = nullptr;
    std::vector<int16_t> samples_;
};

#endif
