// Ticks per second of the player on the busy tune, with a writer that only counts.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/busy_tune.h"
#include "player/tune_check.h"
#include "player/tune_player.h"

namespace {

// The context must point to a uint64_t; the other two arguments are ignored, so the writer adds
// almost nothing to the time measured.
void countWrite(void* context, uint16_t, uint8_t) {
    ++*static_cast<uint64_t*>(context);
}

void BM_TickBusyTune(benchmark::State& state) {
    const std::vector<uint8_t> image = busyTuneImage();
    // The image is checked first because load gets a pointer without a size and cannot tell where
    // it ends.
    if (!checkTuneImage(image.data(), image.size()).accepted) {
        state.SkipWithError("busy tune rejected");
        return;
    }
    uint64_t writes = 0;
    auto player = std::make_unique<TunePlayer>();
    player->load(image.data(), &countWrite, &writes);
    // Drops the writes made by load, so that writes_per_tick counts only those from tick.
    writes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(player->tick());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["writes_per_tick"] =
        benchmark::Counter(static_cast<double>(writes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TickBusyTune);

}  // namespace

BENCHMARK_MAIN();
