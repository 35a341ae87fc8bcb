/*
 * Loads a register log, plain or gzip'd, into a LogFile. readLogFile() reads the whole file, asks
 * logKindOf() whether it is gzip'd, puts the inflated data in place of the bytes if so, and parses
 * them with readRegisterLog(); the first step to fail sets error and ends the work.
 * isRegisterLogFile() asks logKindOf() about the file's start alone, so a yes does not promise
 * that the whole file reads.
 */
#include "host/native/log_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/native/gzip_data.h"

namespace {

// Appends without clearing, so bytes must be empty on entry.
bool readWhole(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    uint8_t buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (failed) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    return true;
}

// 0x1c gives " (offset 0x1c)", or " (offset 0x1c of the inflated data)" when it counts within the
// unpacked bytes.
std::string offsetText(size_t offset, bool inflated) {
    char text[64];
    std::snprintf(text, sizeof text, " (offset 0x%zx%s)", offset,
                  inflated ? " of the inflated data" : "");
    return text;
}

}  // namespace

bool isRegisterLogFile(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        return false;
    }
    uint8_t start[8];
    // count goes along to logKindOf() because a file shorter than 8 bytes fills only part of
    // start.
    const size_t count = std::fread(start, 1, sizeof start, stream);
    std::fclose(stream);
    return logKindOf(start, count) != LogKind::NotALog;
}

LogFile readLogFile(const std::string& path) {
    LogFile file;
    file.name = path;
    std::vector<uint8_t> bytes;
    if (!readWhole(path, bytes, file.error)) {
        return file;
    }
    if (logKindOf(bytes.data(), bytes.size()) == LogKind::Gzip) {
        GzipResult inflated = gunzip(bytes.data(), bytes.size());
        if (inflated.failed) {
            file.error = path + ": not a readable register log: " + inflated.reason +
                         offsetText(inflated.offset, false);
            return file;
        }
        file.compressed = true;
        // From here on offsets count in the inflated data, which the message below says by way of
        // compressed.
        bytes = std::move(inflated.data);
        // Only VGM files are gzip'd in practice; a capture or anything else inside is refused.
        if (logKindOf(bytes.data(), bytes.size()) != LogKind::Vgm) {
            file.error = path + ": not a readable register log: gzip'd, but not a VGM file";
            return file;
        }
    }
    const LogError error = readRegisterLog(bytes.data(), bytes.size(), file.log);
    if (error.failed) {
        file.error = path + ": not a readable register log: " + error.reason +
                     offsetText(error.offset, file.compressed);
    }
    return file;
}
