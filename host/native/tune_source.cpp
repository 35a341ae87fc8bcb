/*
 * Copies the built-in image for an empty path; otherwise loads through readTuneFile and passes on
 * its image and error, but not its warnings.
 */
#include "host/native/tune_source.h"

#include "host/native/tune_file.h"
#include "tune/builtin_tune.h"

TuneSource loadTuneSource(const std::string& path) {
    TuneSource source;
    if (path.empty()) {
        source.image.assign(builtinTuneImage, builtinTuneImage + builtinTuneSize);
        source.name = "built-in tune";
        return source;
    }
    TuneFile file = readTuneFile(path);
    source.name = path;
    source.error = std::move(file.error);
    source.image = std::move(file.image);
    return source;
}
