// DOSBox raw OPL captures, versions 1.0 and 2.0, for any of their hardware types: the writes to
// both banks (or both chips of a dual OPL2, which land on the OPL3's two banks) and the delays.
#ifndef FMTUNE_PLAYBACK_LOGS_DRO_READER_H
#define FMTUNE_PLAYBACK_LOGS_DRO_READER_H

#include <cstddef>
#include <cstdint>

#include "playback/logs/register_log.h"

LogError readDroLog(const uint8_t* data, size_t size, RegisterLog& log);

#endif
