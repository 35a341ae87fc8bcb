/*
 * Loads a register log from disk and hands its plain bytes to takeRegisterLog. A short probe of
 * the first eight bytes decides whether a path is a log at all; the full read is separate and
 * opens the file again. It judges the kind from the bytes it read, inflates gzip data in memory,
 * and returns any failure as text in the LogFile's error.
 */
#include "host/native/files/log_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "host/native/files/gzip_data.h"
#include "playback/intake/tune_intake.h"
#include "playback/logs/log_limits.h"

namespace {

// At most the limit and one byte are read: one more says the file is too large for a log.
bool readWhole(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    uint8_t buffer[65536];
    size_t count;
    const size_t most = maxLogBytes + 1;
    // Each request shrinks to the room left, so bytes never grows past maxLogBytes + 1. A count of
    // 0 means either the end or an error, which ferror tells apart below.
    while (bytes.size() < most &&
           (count = std::fread(buffer, 1, std::min(sizeof buffer, most - bytes.size()), stream)) >
               0) {
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (failed) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    if (bytes.size() > maxLogBytes) {
        error = unreadableLog(
            path, "the file is larger than " + logLimitText() + ", the most a log may take");
        return false;
    }
    return true;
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
    const size_t count = std::fread(start, 1, sizeof start, stream);
    std::fclose(stream);
    // A file shorter than eight bytes leaves the rest of start unset, so count goes along.
    // LogKind::Gzip passes too, without a look at what is inside.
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
        // The default limit applies, so the inflated data is held to maxLogBytes just as the file
        // itself was.
        GzipResult inflated = gunzip(bytes.data(), bytes.size());
        if (inflated.refusal) {
            file.error = unreadableLog(
                path, inflated.refusal.reason + logOffsetText(inflated.refusal.offset, false));
            return file;
        }
        file.compressed = true;
        bytes = std::move(inflated.data);
    }
    TakenLog taken = takeRegisterLog(std::move(bytes), path, file.compressed);
    file.log = std::move(taken.log);
    file.error = std::move(taken.error);
    return file;
}
