// The built-in tune as the register writes the player makes: those of loading it, then each
// tick's, recorded once up front so that a benchmark times only what consumes them.
#ifndef FMTUNE_BENCH_TUNE_REGISTER_STREAM_H
#define FMTUNE_BENCH_TUNE_REGISTER_STREAM_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct RegisterWrite {
    uint16_t reg;
    uint8_t value;
};

struct TuneRegisterStream {
    int tickRate = 0;
    std::vector<RegisterWrite> load;
    std::vector<std::vector<RegisterWrite>> ticks;
};

// Loads the built-in tune and records its ticks once through: up to the tick at which it comes
// back to a position it has already played, or `maxTicks` ticks if that comes first.
TuneRegisterStream recordBuiltinTune(uint32_t maxTicks);

// Feeds a stream to a synth the way a front end does: each tick's writes, then the tick's share
// of the chip's samples, carrying the fractional remainder from tick to tick. Returns frames.
template <typename Synth, typename Sample>
size_t playStream(Synth& synth, const TuneRegisterStream& stream, bool withTicks,
                  std::vector<Sample>& buffer, uint32_t sampleRate) {
    for (const RegisterWrite& w : stream.load) {
        synth.write(w.reg, w.value);
    }
    const uint32_t rate = static_cast<uint32_t>(stream.tickRate);
    uint32_t remainder = 0;
    size_t frames = 0;
    for (const std::vector<RegisterWrite>& tick : stream.ticks) {
        if (withTicks) {
            for (const RegisterWrite& w : tick) {
                synth.write(w.reg, w.value);
            }
        }
        remainder += sampleRate;
        const size_t count = remainder / rate;
        remainder %= rate;
        if (buffer.size() < count * 2) {
            buffer.resize(count * 2);
        }
        synth.generate(buffer.data(), count);
        frames += count;
    }
    return frames;
}

#endif
