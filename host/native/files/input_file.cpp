#include "host/native/files/input_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/native/files/gzip_data.h"
#include "playback/intake/tune_intake.h"

namespace {

// How long a pipe may keep the reader waiting for its next bytes; one that stalls longer, or a
// FIFO nobody writes to, is refused rather than waited on for ever.
constexpr int pipeWaitMilliseconds = 10000;

struct Source {
    int fd = -1;
    bool regular = false;
    uint64_t size = 0;  // for a regular file
    ~Source() {
        if (fd > STDERR_FILENO) {
            ::close(fd);
        }
    }
};

// Opened once, without waiting on a FIFO that has no writer yet.
Refusal openSource(const std::string& path, Source& source) {
    source.fd =
        path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (source.fd < 0) {
        return Refusal::because(path + ": cannot open: " + std::strerror(errno));
    }
    struct stat status {};
    if (::fstat(source.fd, &status) != 0) {
        return Refusal::because(path + ": cannot read: " + std::strerror(errno));
    }
    if (S_ISDIR(status.st_mode)) {
        return Refusal::because(path + ": cannot read: it is a directory");
    }
    source.regular = S_ISREG(status.st_mode);
    source.size = static_cast<uint64_t>(status.st_size);
    if (source.fd != STDIN_FILENO) {
        ::fcntl(source.fd, F_SETFL, ::fcntl(source.fd, F_GETFL) & ~O_NONBLOCK);
    }
    return {};
}

// Up to `wanted` more bytes onto `bytes`; false at the end. A pipe gets its time limit.
Refusal readSome(const std::string& path, const Source& source, size_t wanted,
                 std::vector<uint8_t>& bytes, bool& ended) {
    if (!source.regular) {
        pollfd ready{source.fd, POLLIN, 0};
        int got = 0;
        while ((got = ::poll(&ready, 1, pipeWaitMilliseconds)) < 0 && errno == EINTR) {
        }
        if (got == 0) {
            return Refusal::because(path + ": nothing came in " +
                                    std::to_string(pipeWaitMilliseconds / 1000) + " s");
        }
    }
    const size_t had = bytes.size();
    bytes.resize(had + wanted);
    ssize_t got = 0;
    while ((got = ::read(source.fd, bytes.data() + had, wanted)) < 0 && errno == EINTR) {
    }
    if (got < 0) {
        bytes.resize(had);
        return Refusal::because(path + ": cannot read: " + std::strerror(errno));
    }
    bytes.resize(had + static_cast<size_t>(got));
    ended = got == 0;
    return {};
}

// `fixedLimit` 0: the limit the first bytes give, by `rule`, or by the intake's for tunes and logs
// when it is null.
Refusal readLimited(const std::string& path, std::vector<uint8_t>& bytes, size_t fixedLimit,
                    const SizeRule* rule) {
    Source source;
    if (Refusal refusal = openSource(path, source)) {
        return refusal;
    }
    bytes.clear();
    // What the file may hold is told by its first bytes: more than that is never read.
    constexpr size_t peek = inputPeekBytes;
    bool ended = false;
    while (!ended && bytes.size() < peek) {
        if (Refusal refusal = readSome(path, source, peek - bytes.size(), bytes, ended)) {
            return refusal;
        }
    }
    const size_t limit = fixedLimit != 0   ? fixedLimit
                         : rule != nullptr ? rule->limit(bytes.data(), bytes.size(), path)
                                           : inputLimit(bytes.data(), bytes.size(), path);
    const std::vector<uint8_t> first = bytes;
    const auto refuse = [&](uint64_t size) {
        return rule != nullptr ? rule->tooLarge(path, size, limit, first.data(), first.size())
                               : pastLimit(first.data(), first.size(), path, size, limit);
    };
    if (source.regular && source.size > limit) {
        return refuse(source.size);
    }
    while (!ended) {
        if (bytes.size() > limit) {
            return refuse(source.regular ? source.size : 0);
        }
        if (Refusal refusal = readSome(
                path, source, std::min<size_t>(1 << 16, limit + 1 - bytes.size()), bytes, ended)) {
            return refusal;
        }
    }
    return {};
}

}  // namespace

Refusal readWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    return readLimited(path, bytes, 0, nullptr);
}

Refusal readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, size_t limit) {
    return readLimited(path, bytes, limit, nullptr);
}

Refusal readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, const SizeRule& rule) {
    return readLimited(path, bytes, 0, &rule);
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
    if (inflated.refusal) {
        TakenInput input;
        input.name = path;
        input.kind = InputKind::Gzip;
        input.refusal = unreadableLog(
            path, inflated.refusal.reason + logOffsetText(inflated.refusal.offset, false));
        return input;
    }
    return takeInput(std::move(inflated.data), path, true);
}
