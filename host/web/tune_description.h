// What the page shows and offers for a checked tune image besides its sound: the terminal view's
// order list, instrument names and pattern grids, its timing, and its VGM register log.
#ifndef FMTUNE_HOST_WEB_TUNE_DESCRIPTION_H
#define FMTUNE_HOST_WEB_TUNE_DESCRIPTION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TuneDescription {
    // One item a line, for the page to read once per tune:
    //   "orders 00 01 J05"        the order list as the terminal view spells it
    //   "instrument 0E Soft flute"
    //   "pattern 00", then its 64 lines, each the nine cells joined by '|'
    std::string display;
    int32_t tickRate = 0;
    int32_t speed = 0;
    int32_t orderCount = 0;
    uint64_t lengthTicks = 0;  // until the first repeat, or the time limit
    bool repeated = false;
};

std::vector<uint8_t> builtinImage();

// The image must be checked.
TuneDescription describeForPage(const uint8_t* image, size_t size);

// `name` is the tag's title when the tune has no description.
std::vector<uint8_t> vgmOf(const uint8_t* image, size_t size, const std::string& name);

#endif
