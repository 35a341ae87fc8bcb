// Whether a tune or a register log can be heard on an OPL2 board, found before it plays: every
// write of the play through Opl2Check (opl_link/opl2_lacks.h): a tune from its load to its
// first repeat, as play hears it, a log from its start to its end, and an instrument heard on
// its own from a note of it.
#ifndef FMTUNE_HOST_COMMON_LIVE_OUTPUT_OPL2_FIT_H
#define FMTUNE_HOST_COMMON_LIVE_OUTPUT_OPL2_FIT_H

#include <cstdint>

#include "opl_link/opl2_lacks.h"
#include "playback/logs/register_log.h"

// `image` is a checked tune image with a playable tick rate.
Opl2Lacks opl2LacksOfTune(const uint8_t* image);
// `log` is one its reader accepted.
Opl2Lacks opl2LacksOfLog(const RegisterLog& log);
// Instrument `instrument` of a checked image, struck on player channel 0 as the audition chip
// strikes it (fmtune bank play): what programming the instrument and keying it write.
Opl2Lacks opl2LacksOfInstrument(const uint8_t* image, uint8_t instrument);

#endif
