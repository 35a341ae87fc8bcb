// Reads tune source text into a tune model. The first fault stops the reading and is reported
// with its line, its column and what the reader expected there.
#ifndef FMTUNE_AUTHORING_SOURCE_PARSER_H
#define FMTUNE_AUTHORING_SOURCE_PARSER_H

#include <string>

#include "authoring/tune_model.h"
#include "outcome/refusal.h"

namespace authoring {

struct ParsedSource {
    TuneModel tune;
    // The first fault: a reason that starts with "expected", at its line and its column (from
    // 1, the column in bytes).
    Refusal refusal;
};

ParsedSource parseSource(const std::string& text);

}  // namespace authoring

#endif
