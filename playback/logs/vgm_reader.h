// VGM files, versions 1.00 to 1.71, for the OPL2 (YM3812) and OPL3 (YMF262) they drive: their
// writes and waits, the loop point and the GD3 tag. Every other chip's commands and the data
// blocks are stepped over by their lengths, so that a log for several chips plays its OPL part.
#ifndef FMTUNE_PLAYBACK_LOGS_VGM_READER_H
#define FMTUNE_PLAYBACK_LOGS_VGM_READER_H

#include <cstddef>
#include <cstdint>

#include "playback/logs/register_log.h"

LogError readVgmLog(const uint8_t* data, size_t size, RegisterLog& log);

#endif
