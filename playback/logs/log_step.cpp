/*
 * Maps a log's format, and for captures its version, to one decoder: 0x100 gives stepDroCode,
 * 0x200 stepDroPair.
 */
#include "playback/logs/log_step.h"

#include "playback/logs/dro_commands.h"
#include "playback/logs/vgm_commands.h"

LogStepper stepperFor(const RegisterLog& log) {
    if (log.format == RegisterLog::Format::Vgm) {
        return stepVgmCommand;
    }
    return log.version >= 0x200 ? stepDroPair : stepDroCode;
}
