// What the page shows and offers for a checked tune image besides its sound: the terminal view's
// title, order list, instrument names and pattern grids, its timing, where it starts, and its VGM
// register log.
#ifndef FMTUNE_HOST_WEB_TUNE_DESCRIPTION_H
#define FMTUNE_HOST_WEB_TUNE_DESCRIPTION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "playback/view/play_view.h"

struct TuneDescription {
    // One item a line, for the page to read once per tune:
    //   "title Night Ferry", "author A. Writer"  when the tune has them
    //   "orders 0 1 >2"                 the order list as the terminal view spells it
    //   "instrument 0E Soft flute"
    //   "pattern 10", then its 64 rows, each its number and the nine cells joined by '|'
    std::string text;
    TuneDisplay display;  // the terminal view's, for the status line
    int32_t tickRate = 0;
    int32_t speed = 0;
    int32_t orderCount = 0;
    uint64_t lengthTicks = 0;  // until the first repeat, or the time limit
    bool repeated = false;
    PlaySnapshot start;  // where the play stands before its first line: the grid before Play
};

std::vector<uint8_t> builtinImage();

// The image must be checked, with a playable tick rate; `beatRows` as the intake took it.
TuneDescription describeForPage(const uint8_t* image, size_t size, uint8_t beatRows);

// `name` is the tag's title when the tune has no description.
std::vector<uint8_t> vgmOf(const uint8_t* image, size_t size, const std::string& name);

#endif
