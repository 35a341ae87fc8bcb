/*
 * Builds small tunes with one instrument and one note, and runs encoded images through a real
 * player to see what it does. A recorder passed to the player as callback context stamps each
 * register write with the current tick. The key-on and pitch-change searches both replay that
 * trace from load, so each call starts with a fresh player.
 */
#include "tests/support/test_tunes.h"

#include <cmath>
#include <memory>

#include "chip/opl3_registers.h"
#include "player/tune_player.h"

namespace test_tunes {

test_tune::Instrument sineInstrument() {
    test_tune::Instrument instrument;
    instrument.number = 1;
    instrument.name = "sine";
    instrument.algorithm = 0;
    instrument.volume = 64;
    // Operator 0 is the carrier of the second channel half, operator 1 its modulator.
    instrument.operators[0] = {0x21, 0x00, 0xF0, 0x0F, 0};  // sustaining, multiplier 1
    instrument.operators[1] = {0x21, 0x3F, 0xF0, 0x0F, 0};  // silent modulator
    return instrument;
}

test_tune::Tune singleNoteTune(int semitone, int octave, int orders, uint8_t speed) {
    test_tune::Tune tune;
    tune.speed = speed;
    tune.instruments = {sineInstrument()};
    tune.orders.assign(static_cast<size_t>(orders), 0);
    test_tune::Entry entry;
    entry.column = 0;
    entry.note = test_tune::note(semitone, octave);
    // Must match the number set in sineInstrument.
    entry.instrument = 1;
    tune.patterns = {{0, {{0, {entry}}}}};
    return tune;
}

test_tune::Tune neverRepeatingTune() {
    test_tune::Tune tune = singleNoteTune(10, 4, 4, 0);
    tune.slowTiming = true;
    return tune;
}

namespace {

struct Recorder {
    std::vector<Write> writes;
    uint32_t tick = 0;
    static void write(void* context, uint16_t reg, uint8_t value) {
        auto* recorder = static_cast<Recorder*>(context);
        recorder->writes.push_back({recorder->tick, reg, value});
    }
};

}  // namespace

std::vector<Write> traceWrites(const std::vector<uint8_t>& image, uint32_t ticks) {
    Recorder recorder;
    auto player = std::make_unique<TunePlayer>();
    // The recorder's tick is still 0 here, which marks the writes made by load.
    player->load(image.data(), Recorder::write, &recorder);
    // The loop counter is the recorder's own tick, so it is advanced before the player's call and
    // stamps its writes.
    for (recorder.tick = 1; recorder.tick <= ticks; ++recorder.tick) {
        player->tick();
    }
    return recorder.writes;
}

uint32_t ticksUntilRepeat(const std::vector<uint8_t>& image) {
    Recorder recorder;
    auto player = std::make_unique<TunePlayer>();
    player->load(image.data(), Recorder::write, &recorder);
    // Starts at 1 so that the tick reporting the repeat is counted; an image that never repeats
    // would loop forever.
    uint32_t tick = 1;
    while (!player->tick()) {
        ++tick;
    }
    return tick;
}

std::vector<KeyOn> keyOns(const std::vector<uint8_t>& image, uint32_t ticks) {
    uint8_t registers[opl3::registerCount] = {};
    std::vector<KeyOn> found;
    for (const Write& write : traceWrites(image, ticks)) {
        // Read before the register is overwritten: only a key bit going from 0 to 1 counts, not a
        // pitch change on a held note.
        const uint8_t wasOn = registers[write.reg] & 0x20;
        registers[write.reg] = write.value;
        const uint16_t low = write.reg & 0xFF;
        if (low < 0xB0 || low > 0xB8 || (write.value & 0x20) == 0 || wasOn != 0) {
            continue;
        }
        // Keeps bank and channel: 0x1B3 gives 0x103.
        const uint16_t channel = static_cast<uint16_t>(write.reg & 0x10F);
        const uint16_t fnumber =
            static_cast<uint16_t>(registers[write.reg - 0x10] | ((write.value & 3) << 8));
        const int block = (write.value >> 2) & 7;
        // With 0x41 in 0xA0 and 0x32 in 0xB0, F is 0x241 = 577 and block 4, about 437.7 Hz.
        found.push_back({write.tick, channel, fnumber * 49716.0 / std::ldexp(1.0, 20 - block)});
    }
    return found;
}

uint32_t nextPitchChange(const std::vector<uint8_t>& image, uint32_t from, uint32_t ticks) {
    for (const Write& write : traceWrites(image, ticks)) {
        const uint16_t low = write.reg & 0xFF;
        if (write.tick > from && low >= 0xA0 && low <= 0xB8) {
            return write.tick;
        }
    }
    // No change found gives the same result as a change on the last tick.
    return ticks;
}

}  // namespace test_tunes
