// Register logs from their plain bytes, whichever reader their first bytes call for.
#ifndef FMTUNE_PLAYBACK_LOG_READERS_LOG_READER_H
#define FMTUNE_PLAYBACK_LOG_READERS_LOG_READER_H

#include <cstdint>
#include <vector>

#include "outcome/refusal.h"
#include "playback/logs/register_log.h"

// Reads an uncompressed VGM or DOSBox capture, which `log` then holds. On a refusal `log` is
// left unspecified.
Refusal readRegisterLog(std::vector<uint8_t> bytes, RegisterLog& log);

#endif
