// The file a command is given, read once and taken by the one intake rule that the page follows
// too (host/common/file_intake.h): the built-in tune when no file is named, and a gzip file
// inflated here first.
#ifndef FMTUNE_HOST_NATIVE_FILES_INPUT_FILE_H
#define FMTUNE_HOST_NATIVE_FILES_INPUT_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "host/common/file_intake.h"
#include "outcome/refusal.h"

// An empty path is the built-in tune.
TakenInput readInput(const std::string& path);

// The whole file as it is; a refusal ("PATH: cannot open: ...") when it cannot be read.
Refusal readWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

#endif
