// Arbitrary bytes through the structural check; whatever it accepts is loaded and played for
// a few thousand ticks, under the sanitizers, on a player of its own.
#include <cstdlib>
#include <memory>

#include "player/tune_check.h"
#include "player/tune_player.h"

namespace {

constexpr int ticksPerInput = 2000;

void checkWrite(void*, uint16_t reg, uint8_t) {
    if (reg > 0x1FF) {
        std::abort();
    }
}

// Every reason the check gives, refusal or warning, names a byte of the input.
void requireSound(const TuneCheck& check, size_t size) {
    if (!check.accepted && (check.offset > size || check.reason[0] == 0)) {
        std::abort();
    }
    if (check.accepted && check.reason[0] != 0) {
        std::abort();
    }
    for (uint8_t w = 0; w < check.keptWarnings(); ++w) {
        if (check.warnings[w].offset >= size || check.warnings[w].reason[0] == 0) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TuneCheck check = checkTuneImage(data, size);
    requireSound(check, size);
    if (!check.accepted) {
        return 0;
    }
    // A fresh player each time: a reused one would keep instrument slots that point into the
    // previous input.
    auto player = std::make_unique<TunePlayer>();
    player->load(data, &checkWrite, nullptr);
    if (!player->ready) {
        std::abort();
    }
    for (int t = 0; t < ticksPerInput; ++t) {
        player->tick();
    }
    return 0;
}
