#include "bench/tune_register_stream.h"

#include <memory>

#include "player/tune_player.h"
#include "tune/builtin_tune.h"

namespace {

void record(void* context, uint16_t reg, uint8_t value) {
    static_cast<std::vector<RegisterWrite>*>(*static_cast<void**>(context))
        ->push_back(RegisterWrite{reg, value});
}

}  // namespace

TuneRegisterStream recordBuiltinTune(uint32_t ticks) {
    TuneRegisterStream stream;
    // The writer's context points at whichever list is being filled.
    void* target = &stream.load;
    auto player = std::make_unique<TunePlayer>();
    player->load(builtinTuneImage, record, &target);
    stream.tickRate = player->tickRate > 0 ? player->tickRate : 0;
    stream.ticks.resize(ticks);
    for (uint32_t t = 0; t < ticks; ++t) {
        target = &stream.ticks[t];
        player->tick();
    }
    return stream;
}
