// The commands of a VGM file, versions 1.00 to 1.71: the OPL2 and OPL3 writes, the waits, and
// every other chip's command and the data blocks, stepped over by their lengths.
#ifndef FMTUNE_PLAYBACK_LOGS_VGM_COMMANDS_H
#define FMTUNE_PLAYBACK_LOGS_VGM_COMMANDS_H

#include "playback/logs/log_decoding.h"

// A LogStepper: the data lies in log.layout's [start, end) and ends with command 0x66.
LogEvent stepVgmCommand(const RegisterLog& log, LogPlace& place, Refusal& fault);

#endif
