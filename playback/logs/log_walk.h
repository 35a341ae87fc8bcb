// The readers' check of a log's commands: every one of them decoded once, from the start to the
// end, by the decoder a LogCursor plays them with, in time proportional to the bytes and in no
// memory but the counts.
#ifndef FMTUNE_PLAYBACK_LOGS_LOG_WALK_H
#define FMTUNE_PLAYBACK_LOGS_LOG_WALK_H

#include <cstddef>
#include <cstdint>

#include "outcome/refusal.h"
#include "playback/logs/register_log.h"

struct LogWalk {
    uint64_t time = 0;  // all the waits added up
    size_t writes = 0;
    size_t skipped = 0;
    bool opl3Commands = false;
    // At layout.loopStart, when a command begins there.
    bool loopReached = false;
    uint64_t loopTime = 0;
    size_t writesBeforeLoop = 0;
    uint64_t loopCommandsBesidesWrites = 0;  // from the loop point to the end
};

// Walks `log`'s commands as its layout places them; the first that cannot be decoded refuses.
Refusal walkLog(const RegisterLog& log, LogWalk& walk);

#endif
