// A bounds-checked structural check for tune images that come from outside the program. load
// trusts its image; an image this check accepts is one that load and any number of ticks never
// read outside of.
#ifndef FMTUNE_PLAYER_TUNE_CHECK_H
#define FMTUNE_PLAYER_TUNE_CHECK_H

#include <stddef.h>
#include <stdint.h>

struct TuneCheck {
    bool accepted = false;
    uint32_t offset = 0;    // the byte the reason is about
    char reason[128] = {};  // empty when accepted
};

TuneCheck checkTuneImage(const uint8_t* data, size_t size);

#endif
