// VGM files, versions 1.00 to 1.71, for the OPL2 (YM3812) and OPL3 (YMF262) they drive: the
// header, the loop point and the GD3 tag read, and every command checked by a walk through them
// (playback/logs/vgm_commands.h), so that a log for several chips plays its OPL part.
#ifndef FMTUNE_PLAYBACK_LOG_READERS_VGM_READER_H
#define FMTUNE_PLAYBACK_LOG_READERS_VGM_READER_H

#include <cstdint>
#include <vector>

#include "outcome/refusal.h"
#include "playback/logs/register_log.h"

Refusal readVgmLog(std::vector<uint8_t> bytes, RegisterLog& log);

#endif
