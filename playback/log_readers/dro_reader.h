// DOSBox raw OPL captures, versions 1.0 and 2.0, for any of their hardware types: the header
// read, and the data checked by a walk through it (playback/logs/dro_commands.h): the writes to
// both banks (or both chips of a dual OPL2, which land on the OPL3's two banks) and the delays.
#ifndef FMTUNE_PLAYBACK_LOG_READERS_DRO_READER_H
#define FMTUNE_PLAYBACK_LOG_READERS_DRO_READER_H

#include <cstdint>
#include <vector>

#include "outcome/refusal.h"
#include "playback/logs/register_log.h"

Refusal readDroLog(std::vector<uint8_t> bytes, RegisterLog& log);

#endif
