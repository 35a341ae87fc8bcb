#include "host/native/files/input_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/native/files/gzip_data.h"
#include "playback/intake/tune_intake.h"

Refusal readWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        return Refusal::because(path + ": cannot open: " + std::strerror(errno));
    }
    bytes.clear();
    uint8_t buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    const bool failed = std::ferror(stream) != 0;
    const int readError = errno;
    std::fclose(stream);
    if (failed) {
        return Refusal::because(path + ": cannot read: " + std::strerror(readError));
    }
    return {};
}

TakenInput readInput(const std::string& path) {
    if (path.empty()) {
        return builtInTune();
    }
    std::vector<uint8_t> bytes;
    if (Refusal unreadable = readWholeFile(path, bytes)) {
        TakenInput input;
        input.name = path;
        input.refusal = std::move(unreadable);
        return input;
    }
    if (kindOfInput(bytes.data(), bytes.size(), path) != InputKind::Gzip) {
        return takeInput(std::move(bytes), path);
    }
    GzipResult inflated = gunzip(bytes.data(), bytes.size());
    if (inflated.failed) {
        TakenInput input;
        input.name = path;
        input.kind = InputKind::Gzip;
        input.refusal =
            unreadableLog(path, inflated.reason + logOffsetText(inflated.offset, false));
        return input;
    }
    return takeInput(std::move(inflated.data), path, true);
}
