// Arbitrary bytes through the structural check; whatever it accepts is loaded and played for
// a few thousand ticks, under the sanitizers, on a player of its own.
#include <cstdlib>
#include <memory>

#include "player/tune_check.h"
#include "player/tune_player.h"

namespace {

void checkWrite(void*, uint16_t reg, uint8_t) {
    if (reg > 0x1FF) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TuneCheck check = checkTuneImage(data, size);
    if (!check.accepted) {
        if (check.offset > size || check.reason[0] == 0) {
            std::abort();
        }
        return 0;
    }
    // A fresh player each time: a reused one would keep instrument slots that point into the
    // previous input.
    auto player = std::make_unique<TunePlayer>();
    player->load(data, &checkWrite, nullptr);
    if (!player->ready) {
        std::abort();
    }
    for (int t = 0; t < 3000; ++t) {
        player->tick();
    }
    return 0;
}
