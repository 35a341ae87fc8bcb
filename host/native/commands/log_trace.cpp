// fmtune trace of a register log: each write with the frame it takes effect from in a play, one
// line each; writes the log puts on one frame follow one another frame by frame.
#include <cstdio>

#include "host/native/commands/commands.h"
#include "host/native/commands/log_commands.h"
#include "playback/logs/log_cursor.h"
#include "playback/timing/write_pacing.h"

int traceLog(const TakenInput& file) {
    pacing::LogClock clock;
    for (LogCursor cursor(file.log); !cursor.atEnd(); cursor.advance()) {
        const LogWrite& write = cursor.write();
        const uint64_t frame = clock.place(logFrame(write.time, file.log.timeRate));
        std::printf("%llu %03x %02x\n", static_cast<unsigned long long>(frame), write.reg,
                    write.value);
    }
    return exitOk;
}
