// A fixed number of ticks of the busy tune, for counting instructions per tick under
// callgrind (see the README's performance section).
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/busy_tune.h"
#include "player/tune_player.h"

namespace {

void countWrite(void* context, uint16_t, uint8_t) {
    ++*static_cast<unsigned long*>(context);
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned long ticks = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const std::vector<uint8_t> image = busyTuneImage();
    unsigned long writes = 0;
    auto player = std::make_unique<TunePlayer>();
    player->load(image.data(), &countWrite, &writes);
    writes = 0;
    for (unsigned long t = 0; t < ticks; ++t) {
        player->tick();
    }
    std::printf("%lu ticks, %lu register writes (%.1f per tick), sizeof(TunePlayer) = %zu\n", ticks,
                writes, static_cast<double>(writes) / static_cast<double>(ticks),
                sizeof(TunePlayer));
    return 0;
}
