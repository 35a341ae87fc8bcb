#include "host/native/files/sound_file_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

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

namespace {

// Four samples at a time in the compilers' generic vectors, as float arithmetic alone: scaled to
// 16-bit steps, a NaN made silence (the cast of one would be undefined), clamped (before
// rounding, which the integer bounds make the same as after), then rounded by adding and taking
// away 1.5 * 2^23, which leaves any float below 2^22 an integer, halves to even, as nearbyint
// does in the default rounding mode.
typedef float Floats __attribute__((vector_size(16)));
typedef int32_t Ints __attribute__((vector_size(16)));
constexpr unsigned width = sizeof(Floats) / sizeof(float);

inline Floats chosen(Ints mask, Floats yes, Floats no) {
    Ints bits;
    Ints noBits;
    std::memcpy(&bits, &yes, sizeof bits);
    std::memcpy(&noBits, &no, sizeof noBits);
    bits = (bits & mask) | (noBits & ~mask);
    Floats v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

inline void nearestSteps(const float* samples, int16_t* steps) {
    const Floats lowest = {-32768.0f, -32768.0f, -32768.0f, -32768.0f};
    const Floats highest = {32767.0f, 32767.0f, 32767.0f, 32767.0f};
    const Floats shift = {12582912.0f, 12582912.0f, 12582912.0f, 12582912.0f};
    Floats v;
    std::memcpy(&v, samples, sizeof v);
    v *= 32768.0f;
    v = chosen(v == v, v, Floats{});
    v = chosen(v < lowest, lowest, v);
    v = chosen(v > highest, highest, v);
    const Ints rounded = __builtin_convertvector((v + shift) - shift, Ints);
    for (unsigned k = 0; k < width; ++k) {
        steps[k] = static_cast<int16_t>(rounded[k]);
    }
}

}  // namespace

// The samples are made 16-bit here rather than by the library, whose clipping conversion rounds
// down: half a step of bias in every sample, and a sum of files (stems against their mix) off by
// up to a step per file where rounding to nearest keeps it within half a step each.
Refusal SoundFileWriter::write(const float* interleavedStereo, size_t frames) {
    auto* file = static_cast<SNDFILE*>(file_);
    samples_.resize(2 * frames);
    int16_t* samples = samples_.data();
    size_t i = 0;
    for (; i + width <= 2 * frames; i += width) {
        nearestSteps(interleavedStereo + i, samples + i);
    }
    float last[width] = {};
    int16_t lastSteps[width];
    std::copy(interleavedStereo + i, interleavedStereo + 2 * frames, last);
    nearestSteps(last, lastSteps);
    std::copy(lastSteps, lastSteps + (2 * frames - i), samples + i);
    const auto count = static_cast<sf_count_t>(frames);
    if (sf_writef_short(file, samples_.data(), count) != count) {
        return Refusal::because(std::string("cannot write the sound file: ") + sf_strerror(file));
    }
    return {};
}

Refusal SoundFileWriter::close() {
    if (file_ == nullptr) {
        return {};
    }
    auto* file = static_cast<SNDFILE*>(file_);
    file_ = nullptr;
    if (sf_close(file) != 0) {
        return Refusal::because("cannot finish the sound file");
    }
    return {};
}
