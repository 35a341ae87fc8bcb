#include "host/native/files/sound_file_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "host/native/files/shared_library.h"

struct SoundFileWriter::Library {
    SharedLibrary library{"libsndfile.so.1", "libsndfile1"};
    decltype(&sf_open_fd) open_fd = nullptr;
    decltype(&sf_writef_short) writef_short = nullptr;
    decltype(&sf_close) close = nullptr;
    decltype(&sf_strerror) strerror = nullptr;

    Library() {
        library.bind(open_fd, "sf_open_fd");
        library.bind(writef_short, "sf_writef_short");
        library.bind(close, "sf_close");
        library.bind(strerror, "sf_strerror");
    }
};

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
    std::string ignored;
    close(ignored);
}

bool SoundFileWriter::loadLibrary(std::string& error) {
    if (library_ == nullptr) {
        library_ = std::make_unique<Library>();
    }
    if (!library_->library.loaded()) {
        error = library_->library.problem();
        return false;
    }
    return true;
}

bool SoundFileWriter::open(int fd, SoundFileFormat format, uint32_t sampleRate,
                           std::string& error) {
    if (!loadLibrary(error)) {
        return false;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = 2;
    info.format =
        (format == SoundFileFormat::Flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    SNDFILE* file = library_->open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr) {
        error = std::string("cannot start the sound file: ") + library_->strerror(nullptr);
        return false;
    }
    file_ = file;
    return true;
}

// The samples are made 16-bit here rather than by the library, whose clipping conversion rounds
// down: half a step of bias in every sample, and a sum of files (stems against their mix) off by
// up to a step per file where rounding to nearest keeps it within half a step each.
bool SoundFileWriter::write(const float* interleavedStereo, size_t frames, std::string& error) {
    auto* file = static_cast<SNDFILE*>(file_);
    samples_.resize(2 * frames);
    for (size_t i = 0; i < 2 * frames; ++i) {
        const double scaled = std::nearbyint(static_cast<double>(interleavedStereo[i]) * 32768.0);
        // A NaN would make the cast undefined; silence is the one harmless reading of it.
        const double clamped = std::isnan(scaled) ? 0.0 : std::clamp(scaled, -32768.0, 32767.0);
        samples_[i] = static_cast<int16_t>(clamped);
    }
    const auto count = static_cast<sf_count_t>(frames);
    if (library_->writef_short(file, samples_.data(), count) != count) {
        error = std::string("cannot write the sound file: ") + library_->strerror(file);
        return false;
    }
    return true;
}

bool SoundFileWriter::close(std::string& error) {
    if (file_ == nullptr) {
        return true;
    }
    auto* file = static_cast<SNDFILE*>(file_);
    file_ = nullptr;
    if (library_->close(file) != 0) {
        error = "cannot finish the sound file";
        return false;
    }
    return true;
}
