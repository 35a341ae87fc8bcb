// What the live mixer costs an audio callback of 512 frames (the editor's), playing the built-in
// tune: the play session rendered alone, as the player's callback rendered it before there was
// a mixer; the same play through the mixer; and the mixer with the audition chip beside it, as
// the editor's callback runs.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "host/common/live_mix/live_mixer.h"
#include "tune/builtin_tune.h"

namespace {

constexpr size_t callbackFrames = 512;

TuneImage builtIn() {
    return std::make_shared<const std::vector<uint8_t>>(builtinTuneImage,
                                                        builtinTuneImage + builtinTuneSize);
}

std::unique_ptr<PlaySession> loopingPlay(const TuneImage& image) {
    auto session = std::make_unique<PlaySession>(image);
    session->setKeepLooping(true);
    return session;
}

void sessionAlone(benchmark::State& state) {
    const TuneImage image = builtIn();
    const std::unique_ptr<PlaySession> session = loopingPlay(image);
    std::vector<float> out(2 * callbackFrames);
    std::array<uint16_t, playerChannelCount> peaks;
    for (auto _ : state) {
        session->render(out.data(), callbackFrames);
        session->advanceSeek(LiveMixer::seekFramesPerFrame * callbackFrames);
        session->takeChannelPeaks(peaks);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * callbackFrames));
}

void mixer(benchmark::State& state, bool audition) {
    const TuneImage image = builtIn();
    LiveMixer mix;
    if (audition) {
        mix.openAudition(std::make_unique<AuditionModel>(image->data()));
    }
    mix.startPlay(loopingPlay(image));
    LiveControls controls;
    controls.keepLooping = true;
    mix.setControls(controls);
    std::vector<float> out(2 * callbackFrames);
    std::array<uint16_t, playerChannelCount> peaks;
    for (auto _ : state) {
        mix.render(out.data(), callbackFrames);
        mix.takeChannelPeaks(peaks);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * callbackFrames));
}

void mixerWithThePlay(benchmark::State& state) {
    mixer(state, false);
}

void mixerWithThePlayAndTheAuditionChip(benchmark::State& state) {
    mixer(state, true);
}

}  // namespace

BENCHMARK(sessionAlone);
BENCHMARK(mixerWithThePlay);
BENCHMARK(mixerWithThePlayAndTheAuditionChip);

BENCHMARK_MAIN();
