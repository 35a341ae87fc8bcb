// Register streams as text, one frame per tick: the format `fmtune trace` prints, read with the
// chip's own frame rate as the tick rate, so that a write at tick t goes in before frame t.
//
//   # frames N      the stream's length (optional; else one second after the last write)
//   t RRR VV        write VV to register RRR (hex) before frame t
//   t end B         the end of tick t (ignored)
//
// Used by the synth's tests, its benchmarks and the comparison helper.
#ifndef FMTUNE_TOOLS_REGISTER_TRACE_H
#define FMTUNE_TOOLS_REGISTER_TRACE_H

#include <cstdint>
#include <string>
#include <vector>

class Opl3Synth;

struct TimedWrite {
    uint64_t frame;
    uint16_t reg;
    uint8_t value;
};

struct ParsedTrace {
    std::vector<TimedWrite> writes;  // in file order, frames never decreasing
    uint64_t frames = 0;
};

// False, with the line and the reason in `error`, for anything not in the format above or
// writes going back in time.
bool parseRegisterTrace(const std::string& text, ParsedTrace& trace, std::string& error);
bool readRegisterTrace(const std::string& path, ParsedTrace& trace, std::string& error);

// Renders the whole trace on a synth fresh from power-on: interleaved L, R.
std::vector<int16_t> renderRegisterTrace(const ParsedTrace& trace, Opl3Synth& synth);

// CRC-32 (the zlib polynomial) of the samples as little-endian bytes, as a WAV file holds them.
uint32_t crc32OfSamples(const int16_t* samples, size_t count);

#endif
