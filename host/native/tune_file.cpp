/*
 * Reads a whole file into memory and hands it on only if checkTuneImage accepts it; otherwise
 * error holds one line with the path and reason, and image stays empty.
 */
#include "host/native/tune_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "authoring/tune_authoring.h"
#include "player/tune_check.h"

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
    // fread returns 0 at the end and on an error alike; ferror tells them apart and must be asked
    // before fclose.
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (failed) {
        file.error = path + ": cannot read: " + std::strerror(errno);
        return file;
    }
    const TuneCheck check = checkTuneImage(bytes.data(), bytes.size());
    if (!check.accepted) {
        char offset[32];
        // A check.offset of 28 gives (offset 0x1c).
        std::snprintf(offset, sizeof offset, " (offset 0x%x)", static_cast<unsigned>(check.offset));
        file.error = path + ": not a playable tune: " + check.reason + offset;
        return file;
    }
    file.image = std::move(bytes);
    file.warnings = authoring::warningLines(check);
    return file;
}
