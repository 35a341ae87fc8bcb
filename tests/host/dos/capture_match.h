// Holds a DOSBox raw OPL capture of FMTUNE.COM against the player's own register trace.
//
// DOSBox opens its capture with the registers it holds (not the key registers B0-B8, and only
// where they are not zero), then logs each write that changes what it holds, starting with the
// key-on that set it going. So the capture, after that opening, must be the trace with the
// writes that leave a register unchanged dropped, from the place where the opening state was
// the registers' state, to the capture's end.
#ifndef FMTUNE_TESTS_HOST_DOS_CAPTURE_MATCH_H
#define FMTUNE_TESTS_HOST_DOS_CAPTURE_MATCH_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "playback/logs/register_log.h"

struct TracedWrite {
    uint32_t tick;  // 0 for load, else the tick that made it
    uint16_t reg;
    uint8_t value;
};

// Reads `fmtune trace` output; false (with the line in `error`) on a line it cannot read.
bool parseTrace(const std::string& text, std::vector<TracedWrite>& writes, std::string& error);

struct CaptureMatch {
    bool matched = false;
    size_t openingWrites = 0;  // the register state the capture begins with
    size_t laterWrites = 0;    // the writes after it, all matched when `matched`
    size_t tracePlace = 0;     // index into the trace of the write the capture starts at
    uint32_t traceTick = 0;
    std::string reason;  // why not, when not matched
};

CaptureMatch matchCapture(const std::vector<LogWrite>& capture,
                          const std::vector<TracedWrite>& trace);

#endif
