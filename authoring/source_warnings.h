// The structural check's warnings about a compiled source, told where the source wrote the part
// they are about and in its words: channels, patterns and rows as written, no image offsets.
#ifndef FMTUNE_AUTHORING_SOURCE_WARNINGS_H
#define FMTUNE_AUTHORING_SOURCE_WARNINGS_H

#include <string>
#include <vector>

#include "authoring/image_codec.h"
#include "authoring/tune_model.h"
#include "player/tune_check.h"

namespace authoring {

struct SourceWarning {
    int line = 0;  // 0 for the last line, which counts the warnings the check did not keep
    int column = 0;
    std::string message;
    std::string text;  // "FILE:LINE:COLUMN: warning: MESSAGE", or "FILE: warning: MESSAGE"
};

// `tune` is the model that was encoded, with `landmarks`, into the image that `check` checked.
std::vector<SourceWarning> locateWarnings(const TuneModel& tune, const Landmarks& landmarks,
                                          const TuneCheck& check, const std::string& fileName);

}  // namespace authoring

#endif
