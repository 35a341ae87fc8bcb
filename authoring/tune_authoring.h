// Tune authoring: compiling tune source text to a tune image and dumping an image back to
// source. build(dump(image)) reproduces every image that the core's check accepts, byte for byte.
#ifndef FMTUNE_AUTHORING_TUNE_AUTHORING_H
#define FMTUNE_AUTHORING_TUNE_AUTHORING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace authoring {

struct BuildResult {
    bool ok = false;
    std::vector<uint8_t> image;
    // On failure: "FILE:LINE:COLUMN: expected ...", and the parts of it.
    std::string error;
    int line = 0;
    int column = 0;
    std::string message;
};

// `fileName` only names the source in the error text.
BuildResult buildTune(const std::string& source, const std::string& fileName);

struct DumpResult {
    bool ok = false;
    std::string source;
    std::string error;  // the check's reason when the image is not accepted
};

DumpResult dumpTune(const uint8_t* image, size_t size);

}  // namespace authoring

#endif
