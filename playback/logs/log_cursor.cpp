#include "playback/logs/log_cursor.h"

LogCursor::LogCursor(const RegisterLog& log) : log_(&log), step_(stepperFor(log)) {
    toStart();
}

void LogCursor::toStart() {
    place_ = LogPlace{log_->layout.start, 0, 0};
    seekWrite();
}

void LogCursor::toLoop() {
    if (!log_->looped) {
        toStart();
        return;
    }
    // Only a VGM loops, and its writes do not depend on a bank switched to before the loop.
    place_ = LogPlace{log_->layout.loopStart, log_->loopTime, 0};
    seekWrite();
}

void LogCursor::seekWrite() {
    Refusal fault;
    for (;;) {
        const LogEvent event = step_(*log_, place_, fault);
        if (event.step == LogStep::Write) {
            write_ = event.write;
            ended_ = false;
            return;
        }
        // A log its reader accepted has no fault; one made by hand ends at the first.
        if (event.step == LogStep::End || event.step == LogStep::Fault) {
            ended_ = true;
            return;
        }
    }
}
