// Reads tune source text into a tune model. The first fault stops the reading and is reported
// with its line, its column and what the reader expected there.
#ifndef FMTUNE_AUTHORING_SOURCE_PARSER_H
#define FMTUNE_AUTHORING_SOURCE_PARSER_H

#include <string>

#include "authoring/tune_model.h"

namespace authoring {

struct SourceError {
    int line = 0;         // 1-based
    int column = 0;       // 1-based, in bytes
    std::string message;  // starts with "expected"
};

struct ParsedSource {
    bool ok = false;
    TuneModel tune;
    SourceError error;
};

ParsedSource parseSource(const std::string& text);

}  // namespace authoring

#endif
