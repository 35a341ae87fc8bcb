#include "host/native/editor/edit_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/native/files/own_file.h"

namespace {

std::string userName(uid_t uid) {
    const passwd* user = ::getpwuid(uid);
    return user != nullptr ? std::string(user->pw_name) : "uid " + std::to_string(uid);
}

std::string hostName() {
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

// The value after `key` on its line of the record, or "".
std::string field(const std::string& record, const std::string& key) {
    const size_t at = record.find("\n" + key + " ");
    if (at == std::string::npos) {
        return {};
    }
    const size_t start = at + key.size() + 2;
    return record.substr(start, record.find('\n', start) - start);
}

std::string holderOf(int fd, const struct stat& status) {
    char bytes[512];
    const ssize_t got = ::pread(fd, bytes, sizeof bytes, 0);
    const std::string record = "\n" + std::string(bytes, got > 0 ? static_cast<size_t>(got) : 0);
    std::string user = field(record, "user");
    const std::string process = field(record, "process");
    const std::string host = field(record, "host");
    if (user.empty()) {
        user = userName(status.st_uid);
    }
    std::string holder = user;
    if (!process.empty()) {
        holder += " in process " + process;
    }
    if (!host.empty() && host != hostName()) {
        holder += " on " + host;
    }
    return holder;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

EditLock::EditLock(std::string path, mode_t mode) : path_(std::move(path)) {
    take(mode);
}

EditLock::~EditLock() {
    release();
}

EditLock::EditLock(EditLock&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(other.fd_),
      heldBy_(std::move(other.heldBy_)),
      refusal_(std::move(other.refusal_)),
      unavailable_(std::move(other.unavailable_)) {
    other.fd_ = -1;
}

EditLock& EditLock::operator=(EditLock&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        fd_ = other.fd_;
        heldBy_ = std::move(other.heldBy_);
        refusal_ = std::move(other.refusal_);
        unavailable_ = std::move(other.unavailable_);
        other.fd_ = -1;
    }
    return *this;
}

// Made new where there is none. One that is there is held by a live editor if its flock is, else
// left by one that is gone: taken over when it is the user's, else removed and made again. Each
// step that finds the name changed under it (the holder ending, another editor starting) looks
// again.
void EditLock::take(mode_t mode) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int made =
            ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (made >= 0) {
            if (::flock(made, LOCK_EX | LOCK_NB) == 0) {
                fd_ = made;
                writeRecord();
                return;
            }
            ::close(made);  // another editor opened it first, and holds it
            continue;
        }
        if (errno != EEXIST) {
            unavailable_ = Refusal::because(path_ + ": cannot create: " + std::strerror(errno));
            return;
        }
        int fd = ::open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) {
            fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        }
        struct stat status {};
        if (fd < 0) {
            const int error = errno;
            if (error == ENOENT) {
                continue;
            }
            if (::lstat(path_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
                refusal_ = ownFileRefusal(path_, status);
            } else if (error == EACCES) {
                heldBy_ = "another user (" + path_ + " cannot be read)";
            } else {
                unavailable_ = Refusal::because(path_ + ": cannot open: " + std::strerror(error));
            }
            return;
        }
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            refusal_ = ownFileRefusal(path_, status);
            ::close(fd);
            return;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            heldBy_ = holderOf(fd, status);
            ::close(fd);
            return;
        }
        struct stat named {};
        if (::lstat(path_.c_str(), &named) != 0 || !sameFile(named, status)) {
            ::close(fd);
            continue;
        }
        if (status.st_uid == ::geteuid() && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR) {
            fd_ = fd;
            writeRecord();
            return;
        }
        const std::string leftBy = holderOf(fd, status);
        ::close(fd);
        if (::unlink(path_.c_str()) != 0) {
            heldBy_ = leftBy + ", whose editor has ended, leaving " + path_ + " (" +
                      std::strerror(errno) + ")";
            return;
        }
    }
    unavailable_ = Refusal::because(path_ + ": cannot take: it keeps changing");
}

void EditLock::writeRecord() {
    const std::string record = "fmtune edit\nprocess " + std::to_string(::getpid()) + "\nuser " +
                               userName(::geteuid()) + "\nhost " + hostName() + "\n";
    // Should the record not be written, the flock still holds, and the next editor names the
    // file's owner instead.
    if (::ftruncate(fd_, 0) == 0) {
        (void)!::pwrite(fd_, record.data(), record.size(), 0);
    }
}

// The name goes first, while the flock still holds, so that an editor that opened it meanwhile
// finds it gone and makes a new one.
void EditLock::release() {
    if (fd_ < 0) {
        return;
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(fd_, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 && sameFile(held, named)) {
        ::unlink(path_.c_str());
    }
    ::close(fd_);
    fd_ = -1;
}
