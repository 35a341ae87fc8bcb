/*
 * Sends register writes into an Opl2Check and returns its verdict. A tune or an instrument runs on
 * a heap-allocated TunePlayer that writes through the callback, while a log needs no player and is
 * walked with a cursor.
 */
#include "host/common/live_output/opl2_fit.h"

#include <memory>

#include "playback/logs/log_cursor.h"
#include "playback/timing/tune_timing.h"
#include "player/player_view.h"
#include "player/tune_player.h"

namespace {

// `context` is the Opl2Check given to load, so the check has to outlive the player.
void seen(void* context, uint16_t reg, uint8_t value) {
    static_cast<Opl2Check*>(context)->see({reg, value});
}

}  // namespace

Opl2Lacks opl2LacksOfTune(const uint8_t* image) {
    Opl2Check check;
    auto player = std::make_unique<TunePlayer>();
    player->load(image, seen, &check);
    const uint64_t limit = tickLimit(PlayerView(*player));
    // The limit ends the loop even if tick() never returns true.
    for (uint64_t tick = 0; tick < limit; ++tick) {
        if (player->tick()) {
            break;
        }
    }
    return check.lacks();
}

Opl2Lacks opl2LacksOfLog(const RegisterLog& log) {
    Opl2Check check;
    for (LogCursor cursor(log); !cursor.atEnd(); cursor.advance()) {
        check.see({cursor.write().reg, cursor.write().value});
    }
    return check.lacks();
}

Opl2Lacks opl2LacksOfInstrument(const uint8_t* image, uint8_t instrument) {
    Opl2Check check;
    auto player = std::make_unique<TunePlayer>();
    player->load(image, seen, &check);
    // Any note keys it: which bank and waveforms an instrument uses does not change with pitch.
    constexpr int8_t note = 1;
    constexpr int8_t octave = 4;
    player->executeNote(0, note, octave, instrument, 0, 0, NoteSource::Pattern, 0);
    return check.lacks();
}
