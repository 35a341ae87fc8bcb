/*
 * Steps through a log with its own decoder until the end or the first fault, tallying as it goes.
 */
#include "playback/logs/log_walk.h"

#include "playback/logs/log_step.h"

Refusal walkLog(const RegisterLog& log, LogWalk& walk) {
    walk = LogWalk{};
    const LogStepper step = stepperFor(log);
    const size_t loopStart = log.layout.loopStart;
    LogPlace place{log.layout.start, 0, 0};
    Refusal fault;
    for (;;) {
        // Tested before the step, so the command at the loop point counts as inside the loop. An
        // offset in the middle of a command never equals place.at, and loopReached then stays
        // false.
        if (loopStart != 0 && place.at == loopStart) {
            walk.loopReached = true;
            walk.loopTime = place.time;
            walk.writesBeforeLoop = walk.writes;
        }
        const LogEvent event = step(log, place, fault);
        if (event.step == LogStep::Fault) {
            return fault;
        }
        if (event.step == LogStep::End) {
            break;
        }
        if (event.step == LogStep::Write) {
            ++walk.writes;
            walk.opl3Commands = walk.opl3Commands || event.opl3Command;
        } else if (walk.loopReached) {
            ++walk.loopCommandsBesidesWrites;
        }
        walk.skipped += event.step == LogStep::Skipped ? 1 : 0;
    }
    walk.time = place.time;
    return Refusal();
}
