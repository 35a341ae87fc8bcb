#include "host/native/files/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char partialMark[] = ".partial-";

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string baseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A symbolic link is kept: what it names is the file to replace, even when that does not exist
// yet. Links to links are followed as far as they go.
std::string resolveLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return current;
        }
        std::vector<char> link(PATH_MAX + 1);
        const ssize_t length = ::readlink(current.c_str(), link.data(), PATH_MAX);
        if (length <= 0) {
            return current;
        }
        const std::string named(link.data(), static_cast<size_t>(length));
        current = named[0] == '/' ? named : directoryOf(current) + named;
    }
    return current;
}

// Temporary files carry the process that made them, so a later run can tell a killed run's
// leftovers from those of a run that is still writing.
std::string partialPrefix(const std::string& target) {
    return "." + baseOf(target) + partialMark;
}

void removeStalePartials(const std::string& target) {
    const std::string directory = directoryOf(target);
    const std::string prefix = partialPrefix(target);
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 &&
            errno == ESRCH) {
            ::unlink((directory + name).c_str());
        }
    }
    ::closedir(dir);
}

const char* kindOfSpecial(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    return nullptr;
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
}

Refusal OutputFile::create() {
    if (path_ == "-") {
        toStandardOutput_ = true;
        target_ = "standard output";
        return createBeside(0600);
    }
    target_ = resolveLinks(path_);
    struct stat status {};
    int mode = -1;
    if (::stat(target_.c_str(), &status) == 0) {
        if (const char* kind = kindOfSpecial(status.st_mode)) {
            return Refusal::because(path_ + ": cannot write: it is " + kind);
        }
        // A device or a FIFO takes the bytes as they are; it cannot be replaced by a file.
        direct_ = S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode);
        mode = static_cast<int>(status.st_mode & 07777);
    }
    if (direct_) {
        return createBeside(0600);
    }
    removeStalePartials(target_);
    return createBeside(mode);
}

// Beside the target, so that the rename stays on one file system and is atomic; a file bound for
// a device, a FIFO or standard output is made in the temporary folder and unlinked at once, so
// that it leaves nothing behind whatever happens.
Refusal OutputFile::createBeside(int mode) {
    const bool aside = direct_ || toStandardOutput_;
    std::string pattern;
    if (aside) {
        const char* tmp = std::getenv("TMPDIR");
        pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fmtune-XXXXXX";
    } else {
        pattern =
            directoryOf(target_) + partialPrefix(target_) + std::to_string(::getpid()) + "-XXXXXX";
    }
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) {
        return Refusal::because(path_ + ": cannot create: " + std::strerror(errno));
    }
    if (aside) {
        ::unlink(name.data());
        return {};
    }
    temporary_ = name.data();
    // mkstemp makes the file private; the result keeps the old file's permissions, or those of
    // any new file.
    if (mode < 0) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = static_cast<int>(0666 & ~mask);
    }
    ::fchmod(fd_, static_cast<mode_t>(mode));
    return {};
}

Refusal OutputFile::write(const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Refusal::because(path_ + ": cannot write: " + std::strerror(errno));
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return {};
}

Refusal OutputFile::copyToTarget() {
    int out = STDOUT_FILENO;
    if (direct_) {
        // A FIFO nobody reads would block for ever; refusing says so at once.
        out = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (out < 0) {
            return Refusal::because(path_ + ": cannot write: " +
                                    (errno == ENXIO ? std::string("nothing reads the FIFO")
                                                    : std::string(std::strerror(errno))));
        }
        ::fcntl(out, F_SETFL, ::fcntl(out, F_GETFL) & ~O_NONBLOCK);
    }
    Refusal refusal;
    if (::lseek(fd_, 0, SEEK_SET) != 0) {
        refusal = Refusal::because(path_ + ": cannot read back: " + std::strerror(errno));
    }
    std::vector<uint8_t> chunk(1 << 16);
    while (!refusal) {
        const ssize_t got = ::read(fd_, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        for (ssize_t done = 0; done < got && !refusal;) {
            const ssize_t written =
                ::write(out, chunk.data() + done, static_cast<size_t>(got - done));
            if (written < 0 && errno != EINTR) {
                refusal = Refusal::because(path_ + ": cannot write: " + std::strerror(errno));
            }
            done += written > 0 ? written : 0;
        }
    }
    if (direct_ && ::close(out) != 0 && !refusal) {
        refusal = Refusal::because(path_ + ": cannot write: " + std::strerror(errno));
    }
    return refusal;
}

Refusal OutputFile::commit() {
    if (direct_ || toStandardOutput_) {
        Refusal refusal = copyToTarget();
        ::close(fd_);
        fd_ = -1;
        return refusal;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        return Refusal::because(path_ + ": cannot write: " + std::strerror(errno));
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        return Refusal::because(path_ + ": cannot replace: " + std::strerror(errno));
    }
    temporary_.clear();
    return {};
}

Refusal writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    OutputFile file(path);
    Refusal refusal = file.create();
    if (!refusal) {
        refusal = file.write(bytes.data(), bytes.size());
    }
    return refusal ? refusal : file.commit();
}
