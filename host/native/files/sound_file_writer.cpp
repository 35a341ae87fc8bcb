#include "host/native/files/sound_file_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "host/common/pcm16_samples.h"

SoundFileFormat soundFileFormatOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return SoundFileFormat::Unknown;
    }
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (extension == "wav") {
        return SoundFileFormat::Wav;
    }
    if (extension == "flac") {
        return SoundFileFormat::Flac;
    }
    return SoundFileFormat::Unknown;
}

SoundFileWriter::SoundFileWriter() = default;

SoundFileWriter::~SoundFileWriter() {
    close();
}

Refusal SoundFileWriter::open(int fd, SoundFileFormat format, uint32_t sampleRate, bool large) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = 2;
    info.format = (format == SoundFileFormat::Flac ? SF_FORMAT_FLAC
                                                   : (large ? SF_FORMAT_RF64 : SF_FORMAT_WAV)) |
                  SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr) {
        return Refusal::because(std::string("cannot start the sound file: ") +
                                sf_strerror(nullptr));
    }
    file_ = file;
    return {};
}

// The samples are made 16-bit here rather than by the library, whose clipping conversion rounds
// down: half a step of bias in every sample, and a sum of files (stems against their mix) off by
// up to a step per file where rounding to nearest keeps it within half a step each.
//
// They go to the library half a megabyte at a time: the system's cost of writing a file goes with
// the number of writes, and a render's blocks are a few milliseconds each.
Refusal SoundFileWriter::write(const float* interleavedStereo, size_t frames) {
    constexpr size_t bufferedSamples = size_t{1} << 18;
    const size_t at = samples_.size();
    samples_.resize(at + 2 * frames);
    pcm16::fromFloats(interleavedStereo, 2 * frames, samples_.data() + at);
    return samples_.size() >= bufferedSamples ? flush() : Refusal{};
}

Refusal SoundFileWriter::flush() {
    auto* file = static_cast<SNDFILE*>(file_);
    const auto count = static_cast<sf_count_t>(samples_.size() / 2);
    if (count > 0 && sf_writef_short(file, samples_.data(), count) != count) {
        return Refusal::because(std::string("cannot write the sound file: ") + sf_strerror(file));
    }
    samples_.clear();
    return {};
}

Refusal SoundFileWriter::close() {
    if (file_ == nullptr) {
        return {};
    }
    Refusal flushed = flush();
    auto* file = static_cast<SNDFILE*>(file_);
    file_ = nullptr;
    const bool closed = sf_close(file) == 0;
    if (flushed) {
        return flushed;
    }
    if (!closed) {
        return Refusal::because("cannot finish the sound file");
    }
    return {};
}
