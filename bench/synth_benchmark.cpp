// Software OPL3 speed on one thread, as frames per second of CPU and as seconds of audio per
// second ("realtime"), for the built-in tune played once through, for a chip with every key
// off, and for all 18 channels sounding at once. bench/compare-with-chipref times the reference
// renderer on the same streams.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/tune_register_stream.h"
#include "synth/opl3_synth.h"
#include "tools/register_trace.h"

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
    state.counters["frames_per_s"] = benchmark::Counter(
        static_cast<double>(framesPerIteration) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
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

// The same with the writes paced, one at a time, as the play model hands them over: bursts of
// one- and two-frame runs at each tick.
void BM_BuiltinTunePaced(benchmark::State& state) {
    const TuneRegisterStream& stream = tuneStream();
    if (stream.tickRate <= 0) {
        state.SkipWithError("the built-in tune did not load");
        return;
    }
    uint64_t length = 0;
    const std::vector<FramedWrite> writes = pacedWrites(stream, length);
    auto synth = std::make_unique<Opl3Synth>();
    std::vector<int16_t> buffer;
    size_t frames = 0;
    for (auto _ : state) {
        synth->reset();
        frames = playFramed(*synth, writes, length, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    reportRealtime(state, frames);
}

// Loading leaves every key off: only the load's writes, then the same number of frames.
void BM_SilentChip(benchmark::State& state) {
    renderStream(state, false);
}

// Every channel sounding: bench/streams/eighteen-channels.trace, as rendered in full.
void BM_EighteenChannels(benchmark::State& state) {
    ParsedTrace trace;
    std::string error;
    if (!readRegisterTrace(FMTUNE_BENCH_STREAMS "/eighteen-channels.trace", trace, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto synth = std::make_unique<Opl3Synth>();
    for (auto _ : state) {
        synth->reset();
        const std::vector<int16_t> out = renderRegisterTrace(trace, *synth);
        benchmark::DoNotOptimize(out.data());
    }
    reportRealtime(state, static_cast<size_t>(trace.frames));
}

void BM_EighteenChannelsPaced(benchmark::State& state) {
    ParsedTrace trace;
    std::string error;
    if (!readRegisterTrace(FMTUNE_BENCH_STREAMS "/eighteen-channels.trace", trace, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::vector<FramedWrite> writes = pacedLogWrites(trace);
    auto synth = std::make_unique<Opl3Synth>();
    std::vector<int16_t> buffer;
    for (auto _ : state) {
        synth->reset();
        playFramed(*synth, writes, trace.frames, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    reportRealtime(state, static_cast<size_t>(trace.frames));
}

}  // namespace

BENCHMARK(BM_BuiltinTune)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltinTunePaced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SilentChip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EighteenChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EighteenChannelsPaced)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
