/*
 * Plays a tune and turns its register writes into lines of text. The player calls write with the
 * trace as context; lines gather in pending_ and reach the sink in blocks, the destructor sending
 * the rest. Each line takes its number from tick_, so setTick must come before the tick it
 * numbers, and load runs while it is still 0.
 */
#include "playback/exports/register_trace.h"

#include <cstdio>
#include <memory>

#include "playback/timing/tune_timing.h"
#include "player/player_view.h"
#include "player/tune_player.h"

void RegisterTrace::write(void* context, uint16_t reg, uint8_t value) {
    auto* trace = static_cast<RegisterTrace*>(context);
    // The longest line is 19 characters: ten for the tick, four for the register, two for the
    // value, two spaces and the newline.
    char line[32];
    const int length =
        std::snprintf(line, sizeof line, "%u %03x %02x\n", static_cast<unsigned>(trace->tick_),
                      static_cast<unsigned>(reg), static_cast<unsigned>(value));
    trace->append(line, static_cast<size_t>(length));
}

void RegisterTrace::endTick(bool repeated) {
    char line[32];
    const int length = std::snprintf(line, sizeof line, "%u end %d\n", static_cast<unsigned>(tick_),
                                     repeated ? 1 : 0);
    append(line, static_cast<size_t>(length));
}

void RegisterTrace::append(const char* text, size_t length) {
    pending_.append(text, length);
    if (pending_.size() >= 1 << 16) {
        flush();
    }
}

void RegisterTrace::flush() {
    if (!pending_.empty()) {
        sink_(sinkContext_, pending_.data(), pending_.size());
        pending_.clear();
    }
}

void traceTune(const uint8_t* image, uint32_t ticks, TraceSink sink, void* context) {
    RegisterTrace trace(sink, context);
    auto player = std::make_unique<TunePlayer>();
    player->load(image, &RegisterTrace::write, &trace);
    // With `ticks` at the uint32_t maximum, t wraps to 0 and stays within `ticks`; the second test
    // ends the loop there.
    for (uint32_t t = 1; t <= ticks && t != 0; ++t) {
        trace.setTick(t);
        trace.endTick(player->tick());
    }
}

uint32_t traceTunePlay(const uint8_t* image, TraceSink sink, void* context) {
    RegisterTrace trace(sink, context);
    auto player = std::make_unique<TunePlayer>();
    player->load(image, &RegisterTrace::write, &trace);
    const uint64_t limit = tickLimit(PlayerView(*player));
    uint32_t t = 0;
    bool repeated = false;
    while (!repeated && t < limit) {
        trace.setTick(++t);
        repeated = player->tick();
        trace.endTick(repeated);
    }
    player->reset();
    return t;
}
