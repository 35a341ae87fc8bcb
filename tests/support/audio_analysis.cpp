/*
 * Measures audio held in memory and loads WAV files for that purpose. Interleaved 16-bit samples
 * become floats through toMono, and rms, peak and strongestFrequency take such floats;
 * strongestFrequency windows one block, runs fft over it and searches the resulting bins. endingOf
 * works on the interleaved integers directly. The functions share no state, so they can be called
 * in any order.
 */
#include "tests/support/audio_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace audio_analysis {

namespace {

// Starts at the highest byte and shifts down to the first, so 0x44 0xAC gives 0xAC44, which is
// 44100. The caller must make sure that the bytes exist.
uint32_t readLe(const unsigned char* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

}  // namespace

void fft(std::vector<std::complex<double>>& data) {
    const size_t n = data.size();
    // Puts the data in bit-reversed order, which the in-place passes below need. j counts with its
    // bits mirrored: for n = 8 it runs 4, 2, 6, 1, 5, 3, 7.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping only when i < j moves each pair once; a second swap would undo the first.
        if (i < j)
            std::swap(data[i], data[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2.0 * M_PI / static_cast<double>(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += length) {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k) {
                // Both inputs are copied before either slot is overwritten by the sum and the
                // difference.
                const std::complex<double> even = data[i + k];
                const std::complex<double> odd = data[i + k + length / 2] * w;
                data[i + k] = even + odd;
                data[i + k + length / 2] = even - odd;
                w *= step;
            }
        }
    }
}

double rms(const std::vector<float>& samples) {
    if (samples.empty())
        return 0.0;
    double sum = 0.0;
    for (float s : samples)
        sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

double peak(const std::vector<float>& samples) {
    double best = 0.0;
    for (float s : samples)
        best = std::max(best, std::fabs(static_cast<double>(s)));
    return best;
}

double strongestFrequency(const std::vector<float>& samples, double sampleRate, double minHz,
                          double maxHz, size_t maxBlock) {
    size_t n = 1;
    // Doubles up to the largest power of two that fits both limits: 3000 samples give a block of
    // 2048.
    while (n * 2 <= samples.size() && n * 2 <= maxBlock)
        n *= 2;
    if (n < 256)
        return 0.0;
    std::vector<std::complex<double>> data(n);
    for (size_t i = 0; i < n; ++i) {
        // The window fades both ends of the block to zero, so a tone that doesn't fit a whole
        // number of cycles spreads less into distant bins.
        const double window =
            0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1));
        data[i] = std::complex<double>(samples[i] * window, 0.0);
    }
    fft(data);
    const double binHz = sampleRate / static_cast<double>(n);
    // Bin 0 is left out, and the last bin stays below n / 2 - 1, so both neighbours of the best
    // bin exist for the interpolation.
    size_t first = std::max<size_t>(1, static_cast<size_t>(minHz / binHz));
    size_t last = std::min(n / 2 - 2, static_cast<size_t>(maxHz / binHz) + 1);
    size_t best = first;
    double bestPower = -1.0;
    for (size_t k = first; k <= last; ++k) {
        const double power = std::norm(data[k]);
        if (power > bestPower) {
            bestPower = power;
            best = k;
        }
    }
    // Silence leaves 0 here and an empty bin range leaves -1; both give no frequency.
    if (bestPower <= 0.0)
        return 0.0;
    // Quadratic interpolation on log magnitudes places the peak between bins.
    const double a = std::log(std::abs(data[best - 1]) + 1e-30);
    // The tiny addend keeps the logarithm finite for a bin of zero.
    const double b = std::log(std::abs(data[best]) + 1e-30);
    const double c = std::log(std::abs(data[best + 1]) + 1e-30);
    const double denominator = a - 2.0 * b + c;
    // The offset leans towards the stronger neighbour: a = 1, b = 3, c = 2 gives 0.5 * -1 / -3,
    // about 0.17 of a bin upwards.
    const double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return (static_cast<double>(best) + offset) * binHz;
}

std::vector<float> toMono(const int16_t* interleaved, size_t frames, unsigned channels) {
    std::vector<float> mono(frames);
    for (size_t i = 0; i < frames; ++i) {
        double sum = 0.0;
        for (unsigned c = 0; c < channels; ++c)
            sum += interleaved[i * channels + c];
        // Averages the channels and scales in one division: a stereo frame of 16384 and 0 gives
        // 16384 / 65536 = 0.25.
        mono[i] = static_cast<float>(sum / (32768.0 * channels));
    }
    return mono;
}

double semitonesBetween(double a, double b) {
    return 12.0 * std::log2(a / b);
}

WavFile readWav(const std::string& path) {
    WavFile wav;
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        // A file that can't be opened yields no bytes and also ends here, with ok still false.
        return wav;
    }
    size_t p = 12;
    bool haveFormat = false;
    unsigned bits = 0;
    while (p + 8 <= bytes.size()) {
        const uint32_t size = readLe(&bytes[p + 4], 4);
        const unsigned char* body = &bytes[p + 8];
        // A chunk that claims more bytes than the file holds ends the search.
        if (p + 8 + size > bytes.size())
            break;
        if (std::memcmp(&bytes[p], "fmt ", 4) == 0 && size >= 16) {
            const uint32_t format = readLe(body, 2);
            wav.channels = readLe(body + 2, 2);
            wav.sampleRate = readLe(body + 4, 4);
            bits = readLe(body + 14, 2);
            haveFormat = (format == 1 || format == 0xFFFE) && bits == 16;
        } else if (std::memcmp(&bytes[p], "data", 4) == 0 && haveFormat) {
            wav.samples.resize(size / 2);
            for (size_t i = 0; i < wav.samples.size(); ++i) {
                wav.samples[i] = static_cast<int16_t>(readLe(body + 2 * i, 2));
            }
            wav.ok = wav.channels > 0;
            return wav;
        }
        // RIFF pads chunks to even sizes, so a body of 5 bytes advances p by 8 + 5 + 1 = 14.
        p += 8 + size + (size & 1);
    }
    return wav;
}

Ending endingOf(const std::vector<int16_t>& interleaved, unsigned channels, size_t frames) {
    Ending ending;
    // Zero channels make total 0, which avoids the division and skips the loop.
    const size_t total = channels == 0 ? 0 : interleaved.size() / channels;
    const size_t first = total > frames ? total - frames : 0;
    for (size_t f = first; f < total; ++f) {
        for (unsigned c = 0; c < channels; ++c) {
            // Held as int, so the magnitude of -32768 and a step of up to 65535 both fit.
            const int sample = interleaved[f * channels + c];
            ending.peak = std::max(ending.peak, std::abs(sample));
            // The first frame looked at has no predecessor within the range, so the step into it
            // isn't counted.
            if (f > first) {
                const int before = interleaved[(f - 1) * channels + c];
                ending.largestStep = std::max(ending.largestStep, std::abs(sample - before));
            }
            if (f + 1 == total) {
                ending.last = std::max(ending.last, std::abs(sample));
            }
        }
    }
    return ending;
}

}  // namespace audio_analysis
