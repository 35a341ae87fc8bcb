// Tune authoring: compiling tune source text to a tune image and dumping an image back to
// source. build(dump(image)) reproduces every image that dump accepts, byte for byte: those the
// core's check accepts, unless they hold bytes the player never reads or records it never
// plays for lines past 63 or out of line order, which source has no spelling for.
#ifndef FMTUNE_AUTHORING_TUNE_AUTHORING_H
#define FMTUNE_AUTHORING_TUNE_AUTHORING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/source_warnings.h"
#include "outcome/refusal.h"
#include "player/tune_check.h"

namespace authoring {

struct BuildResult {
    std::vector<uint8_t> image;
    // When the source does not build: "FILE:LINE:COLUMN: expected ...", with its line and column.
    Refusal refusal;
    // On success, what the structural check finds the image would hold that is never heard, or
    // would ask for and not hold, each at the place in the source that wrote it. The image is
    // built all the same.
    std::vector<SourceWarning> warnings;
    // Rows a beat as the source says it (`beat`, or a tempo's rows a beat), for the views that
    // mark beat rows; 0 when it does not. The image has no place for it.
    uint8_t beatRows = 0;
};

// `fileName` only names the source in the error and warning texts.
BuildResult buildTune(const std::string& source, const std::string& fileName);

struct DumpResult {
    std::string source;
    // The check's reason when the image is not accepted, or what in it tune source cannot
    // express (bytes the player never reads, lines past 63) when it is, at the byte it is about.
    Refusal refusal;
};

DumpResult dumpTune(const uint8_t* image, size_t size);

}  // namespace authoring

#endif
