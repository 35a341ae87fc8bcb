// A tune's play as a VGM register log: every write at its own 44100 Hz sample by the pacing rule
// (playback/timing/write_pacing.h), load's from sample 0 and tick k's from round(k x 44100 /
// tickRate), so that the log replays frame for frame as the tune renders. The log holds the play as
// render makes it with the same loop count and start: it ends at the tick of the last repeat asked
// for, whose writes belong to the next pass, and its loop point marks the looped part of the last
// pass, so that a VGM player plays on as the tune itself would. A tune that does not come round
// often enough within the time limit ends at the limit with the final reset instead, and has no
// loop.
//
// Started at an order position, the log begins with the chip's whole register state at that
// point, from sample 0 one write a sample, then the play from there; its clock starts with that
// tick.
#ifndef FMTUNE_PLAYBACK_EXPORTS_VGM_EXPORT_H
#define FMTUNE_PLAYBACK_EXPORTS_VGM_EXPORT_H

#include <cstdint>
#include <vector>

#include "playback/exports/vgm_log.h"
#include "playback/timing/tune_timing.h"

struct VgmExportOptions {
    uint32_t loops = 1;  // passes written flat; the first counts; 0 is taken as 1
    bool hasStart = false;
    uint8_t start = 0;  // order position, as render --start finds it
};

struct VgmExport {
    std::vector<uint8_t> file;  // empty when the start is never reached
    TuneLength length;          // ticks from load to the end, and whether the last repeat came
    bool startReached = true;
    // A one-pass log that starts after the point its loop goes back to has no loop; this is
    // the order position the tune went back to.
    bool loopBeforeStart = false;
    uint8_t loopPosition = 0;
};

// The image must have passed the structural check and have a playable tick rate.
VgmExport exportVgm(const uint8_t* image, const vgm::Tags& tags,
                    const VgmExportOptions& options = {});

#endif
