#include "bench/tune_register_stream.h"

#include <memory>

#include "player/player_view.h"
#include "player/tune_player.h"
#include "tune/builtin_tune.h"

namespace {

// The writer's context: the list that the writes of the current tick go to.
struct Recorder {
    std::vector<RegisterWrite>* target = nullptr;
};

void record(void* context, uint16_t reg, uint8_t value) {
    static_cast<Recorder*>(context)->target->push_back(RegisterWrite{reg, value});
}

}  // namespace

TuneRegisterStream recordBuiltinTune(uint32_t maxTicks) {
    TuneRegisterStream stream;
    Recorder recorder{&stream.load};
    auto player = std::make_unique<TunePlayer>();
    const LoadResult loaded = loadTune(*player, builtinTuneImage, record, &recorder);
    const int16_t rate = PlayerView(*player).tickRate();
    stream.tickRate = rate > 0 ? rate : 0;
    if (loaded != LoadResult::Loaded) {
        return stream;
    }
    std::vector<RegisterWrite> writes;
    recorder.target = &writes;
    for (uint32_t t = 0; t < maxTicks; ++t) {
        writes.clear();
        if (player->tick()) {
            break;
        }
        stream.ticks.push_back(writes);
    }
    return stream;
}
