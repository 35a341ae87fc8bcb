// The data of DOSBox raw OPL captures. Version 1.0: codes 0x00 and 0x01 are delays, 0x02 and
// 0x03 pick the low or high bank (chip), 0x04 escapes a write to registers 0x00..0x04, and
// anything else is a register followed by its value. Version 2.0: two-byte pairs, a delay code
// and its count, or a code whose low seven bits index the code map and whose top bit is the bank,
// and the value.
#ifndef FMTUNE_PLAYBACK_LOGS_DRO_COMMANDS_H
#define FMTUNE_PLAYBACK_LOGS_DRO_COMMANDS_H

#include "playback/logs/log_decoding.h"

// LogSteppers: the data lies in log.layout's [start, end); version 2.0's delay codes and code map
// are in the layout too.
LogEvent stepDroCode(const RegisterLog& log, LogPlace& place, Refusal& fault);
LogEvent stepDroPair(const RegisterLog& log, LogPlace& place, Refusal& fault);

#endif
