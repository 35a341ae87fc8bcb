// Replaying an edit session through the editor's core: 200 keys typed into a new tune's 64-row
// pattern (notes on four channels, commands, moves, a block copied, pasted and transposed, undos
// and redos), from a fresh document each time. Once with the text only, as the keys change it,
// and once with the tune built after every key, as an editor shows whether it builds.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "editing/commands/new_tune.h"
#include "editing/keys/edit_keys.h"
#include "editing/keys/editor_key_codes.h"

namespace {

namespace keys = editing::keys;

constexpr size_t sessionKeys = 200;

// The same 200 keys every run: mostly notes and moves, now and then a command, a block
// operation, an undo or a redo.
std::vector<int> sessionKeyCodes() {
    std::mt19937 random(2024);
    const auto below = [&](int limit) {
        return std::uniform_int_distribution<int>(0, limit - 1)(random);
    };
    const char notes[] = "zxcvbnmqwerty";
    std::vector<int> codes;
    while (codes.size() < sessionKeys) {
        const int roll = below(100);
        if (roll < 45) {
            codes.push_back(notes[below(13)]);
        } else if (roll < 65) {
            codes.push_back(below(2) == 0 ? keys::down : keys::up);
        } else if (roll < 72) {
            codes.push_back(below(2) == 0 ? keys::tab : keys::backTab);
        } else if (roll < 80) {
            for (int key : {keys::right, keys::right, keys::right, int('0'), int('A'), int('0'),
                            int('3'), keys::left, keys::left, keys::left}) {
                codes.push_back(key);
            }
        } else if (roll < 88) {
            for (int key : {keys::down | keys::shift, keys::down | keys::shift, keys::ctrl('c'),
                            keys::pageDown, keys::ctrl('v'), keys::ctrl('e')}) {
                codes.push_back(key);
            }
        } else if (roll < 93) {
            codes.push_back(keys::ctrl('z'));
        } else if (roll < 96) {
            codes.push_back(keys::ctrl('y'));
        } else {
            codes.push_back(keys::insert);
        }
    }
    codes.resize(sessionKeys);
    return codes;
}

void replay(benchmark::State& state, bool buildEachKey) {
    const std::vector<int> codes = sessionKeyCodes();
    const std::string start = editing::newTuneText();
    for (auto _ : state) {
        editing::TuneDocument document(start, "session.tune");
        editing::EditKeys editor(document);
        for (int key : codes) {
            editor.press(key);
            benchmark::DoNotOptimize(document.outline().lines().size());
            if (buildEachKey) {
                benchmark::DoNotOptimize(document.build().image.size());
            }
        }
        benchmark::DoNotOptimize(document.text().size());
    }
    state.counters["keys/s"] = benchmark::Counter(
        static_cast<double>(sessionKeys * state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ReplayEditSession(benchmark::State& state) {
    replay(state, false);
}
BENCHMARK(BM_ReplayEditSession)->Unit(benchmark::kMillisecond);

void BM_ReplayEditSessionBuildingEachKey(benchmark::State& state) {
    replay(state, true);
}
BENCHMARK(BM_ReplayEditSessionBuildingEachKey)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
