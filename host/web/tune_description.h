// What the page shows and offers for a checked tune image besides its sound: the source text that
// the pattern grid and the order list are drawn from, its timing, and its VGM register log.
#ifndef FMTUNE_HOST_WEB_TUNE_DESCRIPTION_H
#define FMTUNE_HOST_WEB_TUNE_DESCRIPTION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TuneDescription {
    std::string source;  // the dumper's canonical text
    int32_t tickRate = 0;
    int32_t speed = 0;
    int32_t orderCount = 0;
    uint64_t lengthTicks = 0;  // until the first repeat, or the time limit
    bool repeated = false;
};

std::vector<uint8_t> builtinImage();

// The image must be checked.
TuneDescription describeTune(const uint8_t* image, size_t size);

// `name` is the tag's title when the tune has no description.
std::vector<uint8_t> vgmOf(const uint8_t* image, size_t size, const std::string& name);

#endif
