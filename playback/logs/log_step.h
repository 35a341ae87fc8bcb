// The one decoder of a log's format, picked once for a walk through it.
#ifndef FMTUNE_PLAYBACK_LOGS_LOG_STEP_H
#define FMTUNE_PLAYBACK_LOGS_LOG_STEP_H

#include "playback/logs/log_decoding.h"
#include "playback/logs/register_log.h"

// The decoder for the log's format and version.
LogStepper stepperFor(const RegisterLog& log);

#endif
