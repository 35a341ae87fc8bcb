// gzip'd files (.vgz) inflated in memory through zlib. The browser host has its own inflater in
// the browser, so this stays with the native host and the log readers only see plain bytes.
#ifndef FMTUNE_HOST_NATIVE_FILES_GZIP_DATA_H
#define FMTUNE_HOST_NATIVE_FILES_GZIP_DATA_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Decompressed output larger than this is refused: no register log comes near it, and a small
// file that inflates without end must not take the machine's memory.
constexpr size_t maxInflatedSize = size_t{256} << 20;

struct GzipResult {
    std::vector<uint8_t> data;
    bool failed = false;
    size_t offset = 0;  // in the compressed file, where it went wrong
    std::string reason;
};

// Inflates one or more gzip members that fill `size` bytes.
GzipResult gunzip(const uint8_t* compressed, size_t size);

#endif
