// Renders the built-in tune once through (or, with --silent, the same number of frames with
// every key off; or, given a trace file, that trace) and prints the frame count: a fixed
// workload for counting instructions per frame with callgrind.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/tune_register_stream.h"
#include "synth/opl3_synth.h"
#include "tools/register_trace.h"

int main(int argc, char** argv) {
    const bool silent = argc > 1 && std::strcmp(argv[1], "--silent") == 0;
    if (argc > 1 && !silent) {
        RegisterTrace trace;
        std::string error;
        if (!readRegisterTrace(argv[1], trace, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        auto synth = std::make_unique<Opl3Synth>();
        renderRegisterTrace(trace, *synth);
        std::printf("frames %llu\n", static_cast<unsigned long long>(trace.frames));
        return 0;
    }
    const TuneRegisterStream stream = recordBuiltinTune(10 * 60 * 52);
    if (stream.tickRate <= 0) {
        std::fputs("the built-in tune did not load\n", stderr);
        return 1;
    }
    auto synth = std::make_unique<Opl3Synth>();
    std::vector<int16_t> buffer;
    const size_t frames = playStream(*synth, stream, !silent, buffer, Opl3Synth::sampleRate);
    std::printf("frames %zu (%d ticks per second)\n", frames, stream.tickRate);
    return 0;
}
