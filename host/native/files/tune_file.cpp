/*
 * Reads a file into memory and hands the bytes to takeTuneImage, whose image, error and warnings
 * become the TuneFile.
 */
#include "host/native/files/tune_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "playback/intake/tune_intake.h"

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    // Cleared only after the open succeeds, so a file that cannot be opened leaves the caller's
    // bytes as they were.
    bytes.clear();
    uint8_t buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    const bool failed = std::ferror(stream) != 0;
    // Kept before fclose, which may set errno itself.
    const int readError = errno;
    std::fclose(stream);
    if (failed) {
        error = path + ": cannot read: " + std::strerror(readError);
        return false;
    }
    return true;
}

// The same intake as readTuneFile uses, with its image and warnings dropped, so both give the same
// verdict.
std::string checkTuneBytes(const std::vector<uint8_t>& bytes, const std::string& name) {
    return takeTuneImage(bytes, name).error;
}

TuneFile readTuneFile(const std::string& path) {
    TuneFile file;
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes, file.error)) {
        return file;
    }
    TakenImage taken = takeTuneImage(std::move(bytes), path);
    file.image = std::move(taken.image);
    file.error = std::move(taken.error);
    file.warnings = std::move(taken.warnings);
    return file;
}
