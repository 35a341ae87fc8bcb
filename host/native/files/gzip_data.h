// gzip'd files (.vgz) inflated in memory through zlib. The browser host has its own inflater in
// the browser, so this stays with the native host and the log readers only see plain bytes.
#ifndef FMTUNE_HOST_NATIVE_FILES_GZIP_DATA_H
#define FMTUNE_HOST_NATIVE_FILES_GZIP_DATA_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "outcome/refusal.h"
#include "playback/logs/log_limits.h"

struct GzipResult {
    std::vector<uint8_t> data;  // empty when refused
    Refusal refusal;            // its offset is in the compressed file
};

// Inflates one or more gzip members that fill `size` bytes. Output past `limit` bytes is refused
// as soon as it is made, holding no more than the limit, so that a small file that inflates
// without end cannot take the machine's memory.
GzipResult gunzip(const uint8_t* compressed, size_t size, size_t limit = maxLogBytes);

#endif
