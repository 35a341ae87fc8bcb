// Reading tune images from files: every image from outside passes the structural check before a
// player sees it.
#ifndef FMTUNE_HOST_NATIVE_FILES_TUNE_FILE_H
#define FMTUNE_HOST_NATIVE_FILES_TUNE_FILE_H

#include <cstdint>
#include <string>
#include <vector>

struct TuneFile {
    std::vector<uint8_t> image;
    std::string error;  // one line for stderr: file name, reason and offset; empty when read
    // What the image holds that can never be heard, "REASON at offset 0x1c" each; such an
    // image still plays.
    std::vector<std::string> warnings;
};

// Reads and checks the file; on failure `error` says why and `image` is empty.
TuneFile readTuneFile(const std::string& path);

// The whole file as it is; false with `error` ("PATH: cannot open: ...") when it cannot be read.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// The structural check's verdict on bytes that are to be played: an empty string when accepted,
// else "NAME: not a playable tune: reason (offset 0x..)".
std::string checkTuneBytes(const std::vector<uint8_t>& bytes, const std::string& name);

#endif
