/*
 * Accepts what stands at a path only if it is a regular file owned by the effective user, and
 * reads such a file into a string. The reader opens first and judges the open descriptor, so the
 * file checked is the file read even if the name is changed meanwhile. A status taken by name
 * serves only to explain an open that failed. A refusal leaves the text empty.
 */
#include "host/native/files/own_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/common/file_intake.h"

namespace {

std::string whatItIs(const struct stat& status) {
    if (S_ISLNK(status.st_mode)) {
        return "a symbolic link";
    }
    if (S_ISDIR(status.st_mode)) {
        return "a folder";
    }
    if (S_ISFIFO(status.st_mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
        return "a device";
    }
    if (S_ISSOCK(status.st_mode)) {
        return "a socket";
    }
    // Null for a uid with no account entry; the bare number is shown then.
    const passwd* owner = ::getpwuid(status.st_uid);
    return "a file of " + (owner != nullptr ? std::string(owner->pw_name)
                                            : "uid " + std::to_string(status.st_uid));
}

}  // namespace

Refusal ownFileRefusal(const std::string& path, const struct stat& status) {
    if (S_ISREG(status.st_mode) && status.st_uid == ::geteuid()) {
        return {};
    }
    return Refusal::because(path + ": not a file of yours but " + whatItIs(status) +
                            ", left as it is");
}

Refusal readOwnFile(const std::string& path, size_t limit, std::string& text, bool& exists) {
    text.clear();
    exists = false;
    // O_NONBLOCK: a FIFO planted there opens at once, to be refused, rather than waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return {};
        }
        // O_NOFOLLOW makes the open fail on a symbolic link, and lstat does not follow it either,
        // so the refusal can name the link itself.
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0) {
            exists = true;
            if (Refusal refusal = ownFileRefusal(path, status)) {
                return refusal;
            }
        }
        return Refusal::because(path + ": cannot open: " + std::strerror(errno));
    }
    exists = true;
    struct stat status {};
    Refusal refusal;
    if (::fstat(fd, &status) != 0) {
        refusal = Refusal::because(path + ": cannot read: " + std::strerror(errno));
    }
    if (!refusal) {
        refusal = ownFileRefusal(path, status);
    }
    if (!refusal && static_cast<uint64_t>(status.st_size) > limit) {
        refusal = tooLarge(path, static_cast<uint64_t>(status.st_size), limit);
    }
    char chunk[1 << 14];
    // The size checked above may be outdated if the file grows while it is read, so the sum is
    // checked before each chunk is added: with a limit of 20000, a first chunk of 16384 bytes is
    // kept and a second of 4000 refused.
    while (!refusal) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            refusal = Refusal::because(path + ": cannot read: " + std::strerror(errno));
        } else if (got == 0) {
            break;
        } else if (text.size() + static_cast<size_t>(got) > limit) {
            refusal = tooLarge(path, 0, limit);
        } else {
            text.append(chunk, static_cast<size_t>(got));
        }
    }
    ::close(fd);
    if (refusal) {
        text.clear();
    }
    return refusal;
}
