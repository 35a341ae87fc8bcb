// Holds the sound DOSBox captured from FMTUNE.COM against fmtune's own render of the built-in
// tune, note for note: the onsets of both, matched within 30 ms after the best alignment by a
// constant offset and tempo (the emulated PC's timer and the audio clock differ by about 0.1 %).
// Both sides must find a partner for at least --min-share of their onsets.
//
//   dos_onset_check --capture FILE [--min-share S] [--render FILE.wav]
//
// The capture is raw interleaved signed 16-bit stereo at 44100 Hz, as SDL's disk audio driver
// writes it. Without --render the tune is rendered here by the play model at the synth's rate.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "playback/model/play_model.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/onsets.h"
#include "tune/builtin_tune.h"

namespace {

std::vector<float> readCapture(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto low = static_cast<uint8_t>(bytes[2 * i]);
        const auto high = static_cast<uint8_t>(bytes[2 * i + 1]);
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
    }
    return audio_analysis::toMono(samples.data(), samples.size() / 2, 2);
}

// The built-in tune's play, mixed to mono, for at most `seconds`.
std::vector<float> renderBuiltIn(double seconds) {
    auto model = std::make_unique<PlayModel>(builtinTuneImage);
    const auto wanted = static_cast<size_t>(seconds * PlayModel::frameRate);
    std::vector<float> mono;
    std::vector<float> block(2 * 4096);
    while (mono.size() < wanted && model->phase() != PlayModel::Phase::Finished) {
        const size_t frames = model->render(block.data(), 4096);
        for (size_t i = 0; i < frames; ++i) {
            mono.push_back(0.5f * (block[2 * i] + block[2 * i + 1]));
        }
    }
    return mono;
}

int usage() {
    std::fputs("usage: dos_onset_check --capture FILE [--min-share S] [--render FILE.wav]\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string capturePath;
    std::string renderPath;
    double minShare = 0.9;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--capture") {
            capturePath = argv[i + 1];
        } else if (arg == "--render") {
            renderPath = argv[i + 1];
        } else if (arg == "--min-share") {
            minShare = std::atof(argv[i + 1]);
        } else {
            return usage();
        }
    }
    if (capturePath.empty() || argc % 2 == 0) {
        return usage();
    }
    const std::vector<float> captured = readCapture(capturePath);
    const double capturedSeconds = double(captured.size()) / 44100.0;
    if (capturedSeconds < 5) {
        std::fprintf(stderr, "FAIL: only %.2f s captured\n", capturedSeconds);
        return 1;
    }
    std::vector<float> rendered;
    double renderRate = PlayModel::frameRate;
    if (renderPath.empty()) {
        rendered = renderBuiltIn(capturedSeconds + 10);
    } else {
        const audio_analysis::WavFile wav = audio_analysis::readWav(renderPath);
        if (!wav.ok) {
            std::fprintf(stderr, "FAIL: %s is not a 16-bit WAV file\n", renderPath.c_str());
            return 1;
        }
        rendered = audio_analysis::toMono(wav.samples.data(), wav.samples.size() / wav.channels,
                                          wav.channels);
        renderRate = wav.sampleRate;
    }
    const double renderedSeconds = double(rendered.size()) / renderRate;

    const std::vector<double> ours = onsets::detect(rendered, renderRate);
    const std::vector<double> dosbox = onsets::detect(captured, 44100.0);
    const onsets::Match match = onsets::align(ours, renderedSeconds, dosbox, capturedSeconds);
    std::printf("onsets: render %zu in %.1f s, capture %zu in %.1f s\n", ours.size(),
                renderedSeconds, dosbox.size(), capturedSeconds);
    std::printf(
        "aligned: capture time x %.4f %+.3f s; over the common %zu / %zu onsets, %zu "
        "matched within 30 ms: %.1f %% of the render's, %.1f %% of the capture's\n",
        match.tempo, match.offset, match.firstCount, match.secondCount, match.matched,
        100 * match.firstShare(), 100 * match.secondShare());
    if (std::getenv("FMTUNE_LIST_ONSETS") != nullptr) {
        for (const double t : ours) {
            std::printf("render %.3f\n", t);
        }
        for (const double t : dosbox) {
            std::printf("capture %.3f\n", t * match.tempo + match.offset);
        }
    }
    if (match.firstCount < 20) {
        std::fprintf(stderr, "FAIL: too few onsets in common to tell\n");
        return 1;
    }
    if (match.firstShare() < minShare || match.secondShare() < minShare) {
        std::fprintf(stderr, "FAIL: below %.0f %% on one side\n", 100 * minShare);
        return 1;
    }
    return 0;
}
