/*
 * Turns the built-in tune and parsed traces into lists of register writes. Running the player
 * against a callback yields the load's writes and then one list per tick; the pacing functions
 * flatten such a stream, or a trace, into writes whose frames strictly rise, so that no two share
 * one.
 */
#include "bench/tune_register_stream.h"

#include <memory>

#include "player/player_view.h"
#include "player/tune_player.h"
#include "tools/register_trace.h"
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
        // The tick that returns true ends the recording, and its own writes are dropped.
        if (player->tick()) {
            break;
        }
        stream.ticks.push_back(writes);
    }
    return stream;
}

std::vector<FramedWrite> pacedWrites(const TuneRegisterStream& stream, uint64_t& frames) {
    constexpr uint64_t clock = 44100;
    constexpr uint64_t chipRate = 49716;
    const auto rate = static_cast<uint64_t>(stream.tickRate);
    std::vector<FramedWrite> out;
    uint64_t next = 0;  // the first sample a write may take
    auto put = [&](uint64_t tick, const RegisterWrite& w) {
        // Rounds to the nearest sample: at rate 52, tick 7 falls at 5936.54 and is due at 5937.
        // The rate divides, so it must not be 0.
        const uint64_t due = (2 * tick * clock + rate) / (2 * rate);
        const uint64_t sample = std::max(due, next);
        next = sample + 1;
        // Rounding up, with a chip rate above the clock, gives distinct samples distinct frames:
        // samples 0, 1, 2 become frames 0, 2, 3.
        out.push_back(FramedWrite{(sample * chipRate + clock - 1) / clock, w.reg, w.value});
    };
    for (const RegisterWrite& w : stream.load) {
        put(0, w);
    }
    for (size_t i = 0; i < stream.ticks.size(); ++i) {
        for (const RegisterWrite& w : stream.ticks[i]) {
            put(i + 1, w);
        }
    }
    const uint64_t end = stream.ticks.size() + 1;
    frames = (2 * end * chipRate + rate) / (2 * rate);
    return out;
}

std::vector<FramedWrite> pacedLogWrites(const ParsedTrace& trace) {
    std::vector<FramedWrite> out;
    for (const TimedWrite& w : trace.writes) {
        uint64_t frame = w.frame;
        // Compares with the frame last given out, not the trace's own, so frames 5, 5, 4 become 5,
        // 6, 7.
        if (!out.empty() && frame <= out.back().frame) {
            frame = out.back().frame + 1;
        }
        out.push_back(FramedWrite{frame, w.reg, w.value});
    }
    return out;
}
