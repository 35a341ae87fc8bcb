#include "host/native/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    // mkstemp needs the template in writable storage; the temporary lives in the target's
    // directory so that the rename never crosses file systems.
    std::vector<char> temporary(path.begin(), path.end());
    const char suffix[] = ".partial-XXXXXX";
    temporary.insert(temporary.end(), suffix, suffix + sizeof suffix);
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        return path + ": cannot create: " + std::strerror(errno);
    }
    // mkstemp makes the file private; give it the mode an ordinary new file would get.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, static_cast<mode_t>(0666 & ~mask));
    std::FILE* stream = fdopen(descriptor, "wb");
    if (stream == nullptr) {
        const int error = errno;
        close(descriptor);
        std::remove(temporary.data());
        return path + ": cannot write: " + std::strerror(error);
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    const int writeError = errno;
    const bool closed = std::fclose(stream) == 0;
    if (!written || !closed) {
        std::remove(temporary.data());
        return path + ": cannot write: " + std::strerror(written ? errno : writeError);
    }
    if (std::rename(temporary.data(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(temporary.data());
        return path + ": cannot write: " + std::strerror(error);
    }
    return "";
}
