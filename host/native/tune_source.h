// The tune a command works on: a checked tune file, or the built-in tune when none is named.
#ifndef FMTUNE_HOST_NATIVE_TUNE_SOURCE_H
#define FMTUNE_HOST_NATIVE_TUNE_SOURCE_H

#include <cstdint>
#include <string>
#include <vector>

struct TuneSource {
    std::vector<uint8_t> image;
    std::string name;   // the file name, or "built-in tune"
    std::string error;  // one line: file name, reason and offset; empty when loaded
};

TuneSource loadTuneSource(const std::string& path);

#endif
