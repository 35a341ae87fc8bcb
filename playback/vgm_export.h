// A tune's play as a VGM register log: load's writes at sample 0, then each tick's writes at
// floor(k x 44100 / tickRate), so that waits add up to the exact elapsed time. The log ends where
// the tune first repeats and loops back to the first tick, so that a VGM player plays it on and
// on as the tune itself would. A tune that does not repeat within the time limit ends at the
// limit with the final reset instead, and has no loop.
#ifndef FMTUNE_PLAYBACK_VGM_EXPORT_H
#define FMTUNE_PLAYBACK_VGM_EXPORT_H

#include <cstdint>
#include <vector>

#include "playback/tune_timing.h"
#include "playback/vgm_log.h"

struct VgmExport {
    std::vector<uint8_t> file;
    TuneLength length;
};

// The image must have passed the structural check and have a playable tick rate.
VgmExport exportVgm(const uint8_t* image, const vgm::Tags& tags);

#endif
