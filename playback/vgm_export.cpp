/*
 * Plays a tune without sound and turns its register writes into a VGM log. Each tick's writes are
 * held back until the tick has returned, so the wait leading up to them can be logged first. The
 * loop runs from the first tick's writes to the tick that repeats, or the log ends unlooped at the
 * tick limit.
 */
#include "playback/vgm_export.h"

#include <memory>

#include "playback/tick_clock.h"
#include "player/player_view.h"
#include "player/tune_player.h"

namespace {

// Writes of load go straight into the log; a tick's writes are held until the tick has said
// whether it is the repeat, whose writes belong to the next pass through the loop.
struct Recorder {
    vgm::Log log;
    bool holding = false;
    std::vector<uint16_t> heldRegisters;
    std::vector<uint8_t> heldValues;

    static void write(void* context, uint16_t reg, uint8_t value) {
        auto* recorder = static_cast<Recorder*>(context);
        if (recorder->holding) {
            recorder->heldRegisters.push_back(reg);
            recorder->heldValues.push_back(value);
        } else {
            recorder->log.write(reg, value);
        }
    }

    void release() {
        for (size_t i = 0; i < heldRegisters.size(); ++i) {
            log.write(heldRegisters[i], heldValues[i]);
        }
        heldRegisters.clear();
        heldValues.clear();
    }
};

}  // namespace

VgmExport exportVgm(const uint8_t* image, const vgm::Tags& tags) {
    auto recorder = std::make_unique<Recorder>();
    auto player = std::make_unique<TunePlayer>();
    player->load(image, Recorder::write, recorder.get());
    const PlayerView view(*player);
    const auto tickRate = static_cast<uint32_t>(view.tickRate());
    const uint64_t limit = tickLimit(view);

    VgmExport result;
    for (uint64_t tick = 1;; ++tick) {
        // At 64 ticks per second, ticks 1, 2 and 16 fall on samples 689, 1378 and 11025, so waits
        // are 689 or 690 and rounding never builds up.
        const uint64_t sample = tickSampleFloor(tick, vgm::sampleRate, tickRate);
        recorder->holding = true;
        const bool repeated = player->tick();
        recorder->holding = false;
        recorder->log.wait(sample - recorder->log.samples());
        // The wait is already logged, so the loop keeps its full length; the dropped writes are
        // replaced by those at the loop mark.
        if (repeated) {
            result.length = {tick, true};
            recorder->heldRegisters.clear();
            recorder->heldValues.clear();
            break;
        }
        if (tick == 1) {
            recorder->log.markLoop();
        }
        recorder->release();
        if (tick >= limit) {
            result.length = {tick, false};
            recorder->log.unmarkLoop();
            // Holding is off here, so what reset writes goes straight into the log.
            player->reset();
            break;
        }
    }
    result.file = recorder->log.finish(tags);
    return result;
}
