#include "bench/tune_register_stream.h"

#include <memory>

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
    player->load(builtinTuneImage, record, &recorder);
    stream.tickRate = player->tickRate > 0 ? player->tickRate : 0;
    if (!player->ready) {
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
