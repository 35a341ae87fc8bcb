/*
 * Measures a tune by running a fresh player through its image with the register writes thrown
 * away, so no synth and no real time are involved. Each search for a repeat is bounded by an
 * hour's worth of ticks, which keeps a tune that does not come back from holding up the caller.
 * Lengths come out in ticks, while formatDuration takes seconds.
 */
#include "playback/timing/tune_timing.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "playback/timing/repeat_counter.h"
#include "player/player_view.h"
#include "player/tune_player.h"

namespace {

void discardWrite(void*, uint16_t, uint8_t) {}

}  // namespace

Refusal checkTickRate(int16_t tickRate) {
    if (tickRate > 0) {
        return {};
    }
    return Refusal::because("its tick rate is " + std::to_string(tickRate) +
                            " ticks per second (a rate field below 3 gives 0), so it cannot be "
                            "played");
}

uint64_t tickLimit(const PlayerView& player) {
    // A rate that cannot be played gives no ticks rather than a wrapped-around huge limit.
    const int16_t rate = player.tickRate();
    return rate > 0 ? static_cast<uint64_t>(maxTuneSeconds) * static_cast<uint64_t>(rate) : 0;
}

TuneLength measureTuneLength(const uint8_t* image) {
    auto player = std::make_unique<TunePlayer>();
    player->load(image, discardWrite, nullptr);
    TuneLength length;
    const uint64_t limit = tickLimit(PlayerView(*player));
    while (length.ticks < limit) {
        // Counted before the tick runs, so the total includes the tick that reports the repeat.
        ++length.ticks;
        if (player->tick()) {
            length.repeated = true;
            break;
        }
    }
    return length;
}

uint64_t measureLoopTicks(const uint8_t* image) {
    auto player = std::make_unique<TunePlayer>();
    player->load(image, discardWrite, nullptr);
    const PlayerView view(*player);
    const uint64_t limit = tickLimit(view);
    RepeatCounter repeats;
    uint64_t firstRepeat = 0;
    // The first repeat moves the bound: with a limit of 180000 and a first repeat at tick 1000,
    // the second is sought up to tick 181000.
    for (uint64_t tick = 1; tick <= (firstRepeat == 0 ? limit : firstRepeat + limit); ++tick) {
        // Read before the tick, which may move the player on; the counter needs the line it stood
        // at.
        const bool stepping = view.linePlaysOnNextTick();
        const uint8_t line = view.line();
        const bool playerRepeated = player->tick();
        if (!repeats.tickWasRepeat(view, playerRepeated, stepping, line)) {
            continue;
        }
        if (repeats.heard() == 2) {
            return tick - firstRepeat;
        }
        firstRepeat = tick;
    }
    return 0;
}

std::string formatDuration(double seconds, bool hundredths) {
    // Negated so that NaN, which fails >=, also becomes 0.
    if (!(seconds >= 0)) {
        seconds = 0;
    }
    char text[48];
    if (hundredths) {
        // Rounded before the split, so 59.999 becomes 6000 hundredths and prints 1:00.00, not
        // 0:60.00.
        const auto centis = static_cast<uint64_t>(std::llround(seconds * 100));
        std::snprintf(text, sizeof text, "%llu:%02llu.%02llu",
                      static_cast<unsigned long long>(centis / 6000),
                      static_cast<unsigned long long>(centis / 100 % 60),
                      static_cast<unsigned long long>(centis % 100));
    } else {
        const auto whole = static_cast<uint64_t>(seconds);
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(whole / 60),
                      static_cast<unsigned long long>(whole % 60));
    }
    return text;
}
