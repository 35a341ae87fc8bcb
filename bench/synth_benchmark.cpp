// Software OPL3 speed, as seconds of audio per second of CPU on one thread ("realtime"), for
// the built-in tune played once through, for a chip with every key off, and for all 18 channels
// sounding at once.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/tune_register_stream.h"
#include "synth/opl3_synth.h"

namespace {

// The whole tune once through; ten minutes at most.
constexpr uint32_t maxTicks = 10 * 60 * 52;

const TuneRegisterStream& tuneStream() {
    static const TuneRegisterStream stream = recordBuiltinTune(maxTicks);
    return stream;
}

void reportRealtime(benchmark::State& state, size_t framesPerIteration) {
    const double seconds = static_cast<double>(framesPerIteration) / Opl3Synth::sampleRate;
    state.counters["realtime"] = benchmark::Counter(
        seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames"] = static_cast<double>(framesPerIteration);
}

void renderStream(benchmark::State& state, bool withTicks) {
    const TuneRegisterStream& stream = tuneStream();
    if (stream.tickRate <= 0) {
        state.SkipWithError("the built-in tune did not load");
        return;
    }
    auto synth = std::make_unique<Opl3Synth>();
    std::vector<int16_t> buffer;
    size_t frames = 0;
    for (auto _ : state) {
        synth->reset();
        frames = playStream(*synth, stream, withTicks, buffer, Opl3Synth::sampleRate);
        benchmark::DoNotOptimize(buffer.data());
    }
    reportRealtime(state, frames);
}

void BM_BuiltinTune(benchmark::State& state) {
    renderStream(state, true);
}

// Loading leaves every key off: only the load's writes, then the same number of frames.
void BM_SilentChip(benchmark::State& state) {
    renderStream(state, false);
}

// The worst ordinary case: 18 two-operator voices held, with vibrato and tremolo.
void BM_EighteenVoicesHeld(benchmark::State& state) {
    auto synth = std::make_unique<Opl3Synth>();
    const size_t frames = Opl3Synth::sampleRate * 5;
    std::vector<int16_t> buffer(frames * 2);
    for (auto _ : state) {
        synth->reset();
        synth->write(0x105, 0x01);
        synth->write(0xBD, 0xC0);
        static const uint8_t slots[9][2] = {{0x00, 0x03}, {0x01, 0x04}, {0x02, 0x05},
                                            {0x08, 0x0B}, {0x09, 0x0C}, {0x0A, 0x0D},
                                            {0x10, 0x13}, {0x11, 0x14}, {0x12, 0x15}};
        for (uint16_t channel = 0; channel < 18; ++channel) {
            const uint16_t bank = channel < 9 ? 0x000 : 0x100;
            const uint16_t c = channel % 9;
            for (uint16_t slot = 0; slot < 2; ++slot) {
                const uint16_t offset = static_cast<uint16_t>(bank | slots[c][slot]);
                synth->write(static_cast<uint16_t>(0x20 | offset), 0xE1);
                synth->write(static_cast<uint16_t>(0x40 | offset), slot == 0 ? 0x18 : 0x08);
                synth->write(static_cast<uint16_t>(0x60 | offset), 0xF4);
                synth->write(static_cast<uint16_t>(0x80 | offset), 0x24);
            }
            synth->write(static_cast<uint16_t>(bank | (0xC0 + c)), 0x3A);
            synth->write(static_cast<uint16_t>(bank | (0xA0 + c)),
                         static_cast<uint8_t>(64 + 9 * channel));
            synth->write(static_cast<uint16_t>(bank | (0xB0 + c)), 0x32);
        }
        synth->generate(buffer.data(), frames);
        benchmark::DoNotOptimize(buffer.data());
    }
    reportRealtime(state, frames);
}

}  // namespace

BENCHMARK(BM_BuiltinTune)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SilentChip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EighteenVoicesHeld)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
