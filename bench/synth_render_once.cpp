// Renders the built-in tune once through (or, with --silent, the same number of frames with
// every key off; or, given a trace file, that trace) and prints the frame count: a fixed
// workload for counting instructions per frame with callgrind. With --paced the writes reach the
// synth one at a time as a paced play model hands them over (see pacedWrites; a trace's writes
// as a log's: one not after the previous write's frame takes the frame after it), with a
// generate call for each run of frames between them.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/tune_register_stream.h"
#include "synth/opl3_synth.h"
#include "tools/register_trace.h"

int main(int argc, char** argv) {
    bool paced = false;
    bool silent = false;
    const char* tracePath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--paced") == 0) {
            paced = true;
        } else if (std::strcmp(argv[i], "--silent") == 0) {
            silent = true;
        } else {
            tracePath = argv[i];
        }
    }
    auto synth = std::make_unique<Opl3Synth>();
    std::vector<int16_t> buffer;
    if (tracePath != nullptr) {
        ParsedTrace trace;
        std::string error;
        if (!readRegisterTrace(tracePath, trace, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        if (paced) {
            const std::vector<FramedWrite> writes = pacedLogWrites(trace);
            playFramed(*synth, writes, trace.frames, buffer);
        } else {
            renderRegisterTrace(trace, *synth);
        }
        std::printf("frames %llu\n", static_cast<unsigned long long>(trace.frames));
        return 0;
    }
    const TuneRegisterStream stream = recordBuiltinTune(10 * 60 * 52);
    if (stream.tickRate <= 0) {
        std::fputs("the built-in tune did not load\n", stderr);
        return 1;
    }
    size_t frames = 0;
    if (paced && !silent) {
        uint64_t length = 0;
        const std::vector<FramedWrite> writes = pacedWrites(stream, length);
        frames = playFramed(*synth, writes, length, buffer);
    } else {
        frames = playStream(*synth, stream, !silent, buffer, Opl3Synth::sampleRate);
    }
    std::printf("frames %zu (%d ticks per second%s)\n", frames, stream.tickRate,
                paced ? ", paced" : "");
    return 0;
}
