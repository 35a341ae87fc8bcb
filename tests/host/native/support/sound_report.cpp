// What a listener would first ask of a render, in figures: how long it is, how many notes start
// in it (spectral-flux onsets), how loud it is (EBU R128 integrated loudness), its sample and true
// peaks, whether it clips, and how it ends: the largest step from one frame to the next and the
// largest magnitude in its last 10 ms. For the README and the notes on how the tunes sound, not
// a test.
//
//   sound_report FILE.wav...
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/native/files/loudness_meter.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/onsets.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: sound_report FILE.wav...\n", stderr);
        return 2;
    }
    std::printf("%-28s %8s %7s %9s %9s %9s %6s %9s %9s\n", "file", "seconds", "onsets", "LUFS",
                "peak dB", "dBTP", "clips", "end step", "end peak");
    for (int i = 1; i < argc; ++i) {
        const audio_analysis::WavFile wav = audio_analysis::readWav(argv[i]);
        if (!wav.ok || wav.channels != 2) {
            std::fprintf(stderr, "%s: not a 16-bit stereo WAV file\n", argv[i]);
            return 1;
        }
        const size_t frames = wav.samples.size() / 2;
        std::vector<float> stereo(wav.samples.size());
        int peak = 0;
        size_t clipped = 0;
        for (size_t k = 0; k < wav.samples.size(); ++k) {
            stereo[k] = static_cast<float>(wav.samples[k]) / 32768.0f;
            const int magnitude = std::abs(int{wav.samples[k]});
            peak = std::max(peak, magnitude);
            clipped += magnitude >= 32767 ? 1 : 0;
        }
        LoudnessMeter meter(wav.sampleRate);
        meter.add(stereo.data(), frames);
        const std::vector<float> mono = audio_analysis::toMono(wav.samples.data(), frames, 2);
        const size_t onsets = onsets::detect(mono, wav.sampleRate).size();
        std::string name = argv[i];
        name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
        const audio_analysis::Ending end =
            audio_analysis::endingOf(wav.samples, wav.channels, wav.sampleRate / 100);
        std::printf("%-28s %8.2f %7zu %9.1f %9.1f %9.1f %6zu %9d %9d\n", name.c_str(),
                    double(frames) / wav.sampleRate, onsets, meter.integrated(),
                    peak > 0 ? 20 * std::log10(peak / 32768.0) : -HUGE_VAL, meter.truePeakDb(),
                    clipped, end.largestStep, end.peak);
    }
    return 0;
}
