#include "playback/exports/vgm_export.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>

#include "chip/opl3_registers.h"
#include "playback/timing/repeat_counter.h"
#include "playback/timing/write_pacing.h"
#include "player/player_view.h"
#include "player/tune_player.h"

namespace {

// Which ticks the log holds, found by a silent play first, because a one-pass log's loop point
// lies before the repeat that tells where it is.
struct ExportPlan {
    bool startReached = true;
    uint64_t firstTick = 1;  // the first tick written
    uint64_t endTick = 0;    // the last repeat's tick, or the tick limit
    bool repeated = false;
    uint64_t loopTick = 0;  // 0: no loop
    bool loopBeforeStart = false;
    uint8_t loopPosition = 0;
};

void discardWrite(void*, uint16_t, uint8_t) {}

uint16_t stepKey(uint8_t position, uint8_t line) {
    return static_cast<uint16_t>(position << 8 | line);
}

// Where the log's loop begins, once the plan knows its end.
void placeLoop(ExportPlan& plan, uint32_t loops, uint64_t previousRepeat,
               const std::map<uint16_t, uint64_t>& firstSteps, uint16_t afterFirstRepeat) {
    if (loops > 1) {
        // The loop runs from one repeat to the next, so it lasts exactly one pass; the writes at
        // its start are those of the line the log's end cuts off.
        plan.loopTick = previousRepeat >= plan.firstTick ? previousRepeat : 0;
    } else {
        // One pass has no repeat before its end: the loop goes back to where the pass first
        // played the line that follows the repeat, and comes round one line short, the line the
        // repeat cuts off.
        const auto found = firstSteps.find(afterFirstRepeat);
        if (found != firstSteps.end()) {
            plan.loopTick = found->second;
        } else {
            plan.loopBeforeStart = true;
            plan.loopPosition = static_cast<uint8_t>(afterFirstRepeat >> 8);
        }
    }
}

ExportPlan planExport(const uint8_t* image, const VgmExportOptions& options, uint32_t loops) {
    auto player = std::make_unique<TunePlayer>();
    player->load(image, discardWrite, nullptr);
    const PlayerView view(*player);
    const uint64_t limit = tickLimit(view);
    ExportPlan plan;
    plan.startReached = !options.hasStart;
    RepeatCounter repeats;
    uint64_t previousRepeat = 0;
    // The first tick each (position, line) was stepped on since the start: a one-pass log loops
    // back to where the first pass played what follows the repeat.
    std::map<uint16_t, uint64_t> firstSteps;
    uint16_t afterFirstRepeat = 0;
    for (uint64_t tick = 1;; ++tick) {
        const bool stepping = view.linePlaysOnNextTick();
        const uint8_t position = view.orderPosition();
        const uint8_t line = view.line();
        if (!plan.startReached && stepping && position >= options.start) {
            plan.startReached = true;
            plan.firstTick = tick;
        }
        if (plan.startReached && stepping) {
            firstSteps.emplace(stepKey(position, line), tick);
        }
        const bool playerRepeated = player->tick();
        if (repeats.tickWasRepeat(PlayerView(*player), playerRepeated, stepping, line)) {
            if (repeats.heard() == 1) {
                afterFirstRepeat = stepKey(view.orderPosition(), view.line());
            }
            if (repeats.heard() == loops) {
                plan.endTick = tick;
                plan.repeated = true;
                break;
            }
            previousRepeat = tick;
        }
        if (tick >= limit) {
            plan.endTick = tick;
            break;
        }
    }
    if (!plan.startReached || !plan.repeated) {
        return plan;
    }
    placeLoop(plan, loops, previousRepeat, firstSteps, afterFirstRepeat);
    return plan;
}

// Writes go into the log one sample apart by the pacing rule, so that a VGM player that applies
// each write at its own sample strikes every note a render strikes, at the same frame. A tick's
// writes are held until the tick has said whether it is the repeat, whose writes belong to the
// next pass through the loop; held writes take no samples until they are let through.
struct Recorder {
    vgm::Log log;
    pacing::TuneClock clock;
    uint64_t dueSample = 0;  // of the writes being made now
    bool holding = false;
    bool discarding = false;
    std::vector<uint16_t> heldRegisters;
    std::vector<uint8_t> heldValues;

    static void write(void* context, uint16_t reg, uint8_t value) {
        auto* recorder = static_cast<Recorder*>(context);
        if (recorder->discarding) {
            return;
        }
        if (recorder->holding) {
            recorder->heldRegisters.push_back(reg);
            recorder->heldValues.push_back(value);
        } else {
            recorder->put(reg, value);
        }
    }

    void put(uint16_t reg, uint8_t value) {
        const uint64_t sample = clock.place(dueSample);
        log.wait(sample - log.samples());
        log.write(reg, value);
    }
    // Brings the log's clock up to the due sample, unless writes have taken it past already.
    void catchUp() {
        if (dueSample > log.samples()) {
            log.wait(dueSample - log.samples());
        }
    }
    void release() {
        for (size_t i = 0; i < heldRegisters.size(); ++i) {
            put(heldRegisters[i], heldValues[i]);
        }
        drop();
    }
    void drop() {
        heldRegisters.clear();
        heldValues.clear();
    }
};

// The whole register state as the player's shadow holds it, for a log that starts mid-play on a
// chip at power-on. OPL3 mode and the four-operator pairs come first, since they decide how the
// chip takes the rest; the key-on registers after every operator and channel setting, so that
// each note starts with its voice complete; the rhythm and depth register last, since its bits
// key the drums. Every number of the reset's sweep is written, used or not, so the log's chip
// ends up with exactly the shadow.
void writeRegisterState(const PlayerView& player, Recorder& recorder) {
    using namespace opl3;
    const auto put = [&](uint16_t reg) { recorder.put(reg, player.registerValue(reg)); };
    put(opl3Enable);
    put(fourOperatorEnable);
    put(testAndWaveformEnable);
    put(noteSelect);
    const uint16_t first = operatorFlagsGroup;
    const uint16_t last = operatorRegister(waveformGroup, lastOperatorOffset);
    const auto isKey = [](uint16_t low) {
        return low >= keyBlockGroup && low < keyBlockGroup + channelsPerBank;
    };
    for (const uint16_t bank : {uint16_t{0}, secondBank}) {
        for (uint16_t low = first; low <= last; ++low) {
            if (!isKey(low) && !(bank == 0 && low == rhythmAndDepth)) {
                put(static_cast<uint16_t>(bank | low));
            }
        }
    }
    for (const uint16_t bank : {uint16_t{0}, secondBank}) {
        for (uint16_t channel = 0; channel < channelsPerBank; ++channel) {
            put(static_cast<uint16_t>(bank | (keyBlockGroup + channel)));
        }
    }
    put(rhythmAndDepth);
}

}  // namespace

VgmExport exportVgm(const uint8_t* image, const vgm::Tags& tags, const VgmExportOptions& options) {
    const uint32_t loops = std::max<uint32_t>(options.loops, 1);
    const ExportPlan plan = planExport(image, options, loops);
    VgmExport result;
    result.startReached = plan.startReached;
    result.length = {plan.endTick, plan.repeated};
    result.loopBeforeStart = plan.loopBeforeStart;
    result.loopPosition = plan.loopPosition;
    if (!plan.startReached) {
        return result;
    }

    auto recorder = std::make_unique<Recorder>();
    auto player = std::make_unique<TunePlayer>();
    recorder->discarding = options.hasStart;
    player->load(image, Recorder::write, recorder.get());
    const auto tickRate = static_cast<uint32_t>(PlayerView(*player).tickRate());
    // A log that starts mid-play has its clock start at its first tick.
    const uint64_t origin = options.hasStart ? plan.firstTick : 0;
    for (uint64_t tick = 1; tick < plan.firstTick; ++tick) {
        player->tick();
    }
    if (options.hasStart) {
        recorder->discarding = false;
        writeRegisterState(PlayerView(*player), *recorder);
    }
    for (uint64_t tick = plan.firstTick;; ++tick) {
        recorder->dueSample = pacing::tickDueSample(tick - origin, tickRate);
        recorder->holding = true;
        player->tick();
        recorder->holding = false;
        if (tick == plan.endTick && plan.repeated) {
            recorder->drop();
            recorder->catchUp();
            break;
        }
        if (tick == plan.loopTick) {
            recorder->catchUp();
            recorder->log.markLoop();
        }
        recorder->release();
        if (tick == plan.endTick) {
            player->reset();
            break;
        }
    }
    result.file = recorder->log.finish(tags);
    return result;
}
