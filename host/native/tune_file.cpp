#include "host/native/tune_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "playback/tune_intake.h"

TuneFile readTuneFile(const std::string& path) {
    TuneFile file;
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        file.error = path + ": cannot open: " + std::strerror(errno);
        return file;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (failed) {
        file.error = path + ": cannot read: " + std::strerror(errno);
        return file;
    }
    TakenImage taken = takeTuneImage(std::move(bytes), path);
    file.image = std::move(taken.image);
    file.error = std::move(taken.error);
    file.warnings = std::move(taken.warnings);
    return file;
}
