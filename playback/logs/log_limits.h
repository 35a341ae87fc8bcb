// What a register log may take, stated once for every host. A log is held whole as its plain
// bytes (a file's, or what a .vgz inflates to), so the bytes are what is bounded: a file or a
// gzip stream past the limit is refused before more than the limit and one byte is held. Logs in
// use are a few MiB at most (an hour of a busy OPL3 tune is about 5 MiB); 64 MiB leaves room for
// twelve times that and keeps a play of any log, bytes and all, well under 256 MiB.
//
// A log's length, from its header or its waits, is what it is: nothing here is allocated or
// walked in proportion to it. What is walked again and again is a loop, once each time round,
// so a loop may not hold more commands besides its writes than 64 for each sample it lasts;
// logs made by anything that plays hold a few a sample at most.
#ifndef FMTUNE_PLAYBACK_LOGS_LOG_LIMITS_H
#define FMTUNE_PLAYBACK_LOGS_LOG_LIMITS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "outcome/refusal.h"

constexpr size_t maxLogBytes = size_t{64} << 20;
constexpr uint64_t maxLoopCommandsPerSample = 64;

// "64 MiB", as refusals say it.
inline std::string logLimitText() {
    return std::to_string(maxLogBytes >> 20) + " MiB";
}

// A refusal at the first byte past the limit, for plain bytes that go past it; none otherwise.
inline Refusal refuseOversizedLog(size_t size) {
    if (size <= maxLogBytes) {
        return Refusal();
    }
    return Refusal::at(maxLogBytes, "larger than " + logLimitText() + ", the most a log may take");
}

#endif
