// The built-in tune as the register writes the player makes: those of loading it, then each
// tick's, recorded once up front so that a benchmark times only what consumes them.
#ifndef FMTUNE_BENCH_TUNE_REGISTER_STREAM_H
#define FMTUNE_BENCH_TUNE_REGISTER_STREAM_H

#include <algorithm>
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

// A register write with the frame of the chip's clock it takes effect from.
struct FramedWrite {
    uint64_t frame;
    uint16_t reg;
    uint8_t value;
};

// The stream's writes reaching the chip one at a time, as a PC's port writes do: tick k's writes
// (load's are tick 0, ticks[i] is tick i + 1) are due at sample round(k * 44100 / tickRate) of a
// 44100 Hz clock; each takes the first sample not before that and after the previous write's,
// and takes effect from frame ceil(sample * 49716 / 44100). `frames` becomes the frame of the
// tick after the last, the length the unpaced play gives.
std::vector<FramedWrite> pacedWrites(const TuneRegisterStream& stream, uint64_t& frames);

// A trace's writes paced as a register log's: a write whose frame is not after the previous
// write's takes the frame after it.
struct ParsedTrace;
std::vector<FramedWrite> pacedLogWrites(const ParsedTrace& trace);

// Plays framed writes the way a paced play model does: each run of frames up to the next write's
// frame in one generate call, the writes of one frame together. Returns frames.
template <typename Synth, typename Sample>
size_t playFramed(Synth& synth, const std::vector<FramedWrite>& writes, uint64_t frames,
                  std::vector<Sample>& buffer) {
    uint64_t frame = 0;
    size_t next = 0;
    while (frame < frames) {
        while (next < writes.size() && writes[next].frame <= frame) {
            synth.write(writes[next].reg, writes[next].value);
            ++next;
        }
        const uint64_t until = next < writes.size() ? std::min(writes[next].frame, frames) : frames;
        const size_t count = static_cast<size_t>(until - frame);
        if (buffer.size() < count * 2) {
            buffer.resize(count * 2);
        }
        synth.generate(buffer.data(), count);
        frame = until;
    }
    return static_cast<size_t>(frames);
}

#endif
