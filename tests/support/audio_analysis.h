// Measurements on rendered or captured audio: loudness and the strongest pitch.
#ifndef FMTUNE_TESTS_SUPPORT_AUDIO_ANALYSIS_H
#define FMTUNE_TESTS_SUPPORT_AUDIO_ANALYSIS_H

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace audio_analysis {

// In-place radix-2 transform; the size must be a power of two.
void fft(std::vector<std::complex<double>>& data);

// Root mean square of samples scaled to -1..1.
double rms(const std::vector<float>& samples);

// Peak absolute value of samples scaled to -1..1.
double peak(const std::vector<float>& samples);

// Frequency in Hz of the strongest spectral peak between minHz and maxHz, from a Hann-windowed
// FFT over the first power-of-two block of samples (at most maxBlock), refined by interpolating
// the peak bin with its neighbours. 0 when there is too little audio.
double strongestFrequency(const std::vector<float>& samples, double sampleRate, double minHz = 20.0,
                          double maxHz = 8000.0, size_t maxBlock = 1 << 16);

// Mixes interleaved 16-bit stereo (or mono when channels is 1) down to mono floats.
std::vector<float> toMono(const int16_t* interleaved, size_t frames, unsigned channels);

// Semitones from b to a: 12 * log2(a / b).
double semitonesBetween(double a, double b);

// A 16-bit PCM WAV file read whole; ok false when the file is not one.
struct WavFile {
    bool ok = false;
    unsigned channels = 0;
    unsigned sampleRate = 0;
    std::vector<int16_t> samples;  // interleaved
};
WavFile readWav(const std::string& path);

// How interleaved 16-bit audio ends, over its last `frames` frames (all, when it has fewer): the
// largest change of a channel from one frame to the next, the largest magnitude, and the last
// frame's largest magnitude, in 16-bit steps.
struct Ending {
    int largestStep = 0;
    int peak = 0;
    int last = 0;
};
Ending endingOf(const std::vector<int16_t>& interleaved, unsigned channels, size_t frames);

}  // namespace audio_analysis

#endif
