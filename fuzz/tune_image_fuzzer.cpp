// Arbitrary bytes through the structural check. Whatever it accepts is loaded twice and played
// for a thousand ticks on each player, under the sanitizers: the sanitizers catch a read outside
// the image, and the two players catch a read past the end of a block. On one of them every
// byte a tick has no business reading (the header, the instrument records, the blocks' numbers
// and lengths, the list terminators, bytes after the last block) is flipped after loading; a
// tick that strays out of its block reads a flipped byte and the two players part ways.
#include <cstdlib>
#include <memory>
#include <vector>

#include "chip/opl3_registers.h"
#include "player/player_view.h"
#include "player/tune_check.h"
#include "player/tune_player.h"
#include "tests/support/tick_readable.h"

namespace {

constexpr int ticksPerPlayer = 1000;

// A running hash of every register write, in order.
struct WriteLog {
    uint64_t hash = 1469598103934665603ull;
    uint32_t count = 0;
    static void write(void* context, uint16_t reg, uint8_t value) {
        if (reg >= opl3::registerCount) {
            std::abort();
        }
        auto* log = static_cast<WriteLog*>(context);
        const uint32_t word = static_cast<uint32_t>(reg) << 8 | value;
        log->hash = (log->hash ^ word) * 1099511628211ull;
        ++log->count;
    }
};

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

WriteLog play(TunePlayer& player, WriteLog& log) {
    for (int t = 0; t < ticksPerPlayer; ++t) {
        player.tick();
    }
    return log;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TuneCheck check = checkTuneImage(data, size);
    requireSound(check, size);
    if (!check.accepted) {
        return 0;
    }
    // Copies of exactly the input's size, so that the sanitizers see any read past the end.
    std::vector<uint8_t> plain(data, data + size);
    std::vector<uint8_t> flipped(data, data + size);
    // Fresh players: a reused one would keep instrument slots that point into another input.
    auto plainPlayer = std::make_unique<TunePlayer>();
    auto flippedPlayer = std::make_unique<TunePlayer>();
    WriteLog plainLog;
    WriteLog flippedLog;
    plainPlayer->load(plain.data(), &WriteLog::write, &plainLog);
    flippedPlayer->load(flipped.data(), &WriteLog::write, &flippedLog);
    if (!PlayerView(*plainPlayer).ready() || !PlayerView(*flippedPlayer).ready()) {
        std::abort();
    }
    tick_readable::flipUnreadable(flipped, tick_readable::tickReadable(data, size));
    const WriteLog heard = play(*plainPlayer, plainLog);
    const WriteLog heardFlipped = play(*flippedPlayer, flippedLog);
    if (heard.hash != heardFlipped.hash || heard.count != heardFlipped.count) {
        std::abort();  // a tick read a byte outside every block and the order list
    }
    return 0;
}
