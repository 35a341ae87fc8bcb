#include "host/native/files/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/native/files/own_file.h"
#include "host/native/files/standard_streams.h"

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

// Temporary files carry the process that made them, so a later run can tell a killed run's
// leftovers from those of a run that is still writing.
std::string partialPrefix(const std::string& target) {
    return "." + baseOf(target) + partialMark;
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

// A file made beside `target` whose name starts `.NAME` + `mark` + this process; -1 and errno set
// when it cannot be.
int makeBeside(const std::string& target, const char* mark, std::string& made) {
    const std::string pattern =
        directoryOf(target) + "." + baseOf(target) + mark + std::to_string(::getpid()) + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd >= 0) {
        made = name.data();
    }
    return fd;
}

// Every byte of `from`, from its start, onto `to` where it stands; 0, or the errno of what
// failed.
int copyBytes(int from, int to) {
    if (::lseek(from, 0, SEEK_SET) != 0) {
        return errno;
    }
    std::vector<uint8_t> chunk(1 << 16);
    for (;;) {
        const ssize_t got = ::read(from, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got < 0 ? errno : 0;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t written =
                ::write(to, chunk.data() + done, static_cast<size_t>(got - done));
            if (written < 0 && errno != EINTR) {
                return errno;
            }
            done += written > 0 ? written : 0;
        }
    }
}

// `fd` cut to where it has been written to.
int endHere(int fd) {
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    return end < 0 || ::ftruncate(fd, end) != 0 ? errno : 0;
}

}  // namespace

// A symbolic link is kept: what it names is the file to replace, even when that does not exist
// yet. Links to links are followed as far as they go.
std::string outputTarget(const std::string& path) {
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

OutputFile::OutputFile(std::string path, OutputRule rule) : path_(std::move(path)), rule_(rule) {}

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
        if (standardOutputClosed()) {
            return Refusal::because("standard output: cannot write: it is closed");
        }
        toStandardOutput_ = true;
        target_ = "standard output";
        return createBeside(0600);
    }
    target_ = rule_.followLinks ? outputTarget(path_) : path_;
    struct stat status {};
    int mode = -1;
    const int found =
        rule_.followLinks ? ::stat(target_.c_str(), &status) : ::lstat(target_.c_str(), &status);
    if (found == 0) {
        if (rule_.ownFile) {
            if (Refusal refusal = ownFileRefusal(path_, status)) {
                return refusal;
            }
        }
        if (const char* kind = kindOfSpecial(status.st_mode)) {
            return Refusal::because(path_ + ": cannot write: it is " + kind);
        }
        // A device or a FIFO takes the bytes as they are; it cannot be replaced by a file.
        direct_ = S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode);
        if (S_ISREG(status.st_mode)) {
            hadFile_ = true;
            old_ = status;
            mode = static_cast<int>(status.st_mode & 07777);
        }
    }
    if (direct_) {
        return createBeside(0600);
    }
    removeStalePartials(target_);
    return createBeside(rule_.ownFile ? static_cast<int>(rule_.mode) : mode);
}

// Beside the target, so that the rename stays on one file system and is atomic; a file bound for
// a device, a FIFO or standard output is made in the temporary folder and unlinked at once, so
// that it leaves nothing behind whatever happens.
Refusal OutputFile::createBeside(int mode) {
    if (direct_ || toStandardOutput_) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fmtune-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        fd_ = ::mkstemp(name.data());
        if (fd_ >= 0) {
            ::unlink(name.data());
        }
    } else {
        fd_ = makeBeside(target_, partialMark, temporary_);
    }
    if (fd_ < 0) {
        return Refusal::because(path_ + ": cannot create: " + std::strerror(errno));
    }
    if (temporary_.empty()) {
        return {};
    }
    // mkstemp makes the file private; the result keeps the old file's permissions, or those of
    // any new file. The owner goes first: a change of owner clears set-id bits.
    if (mode < 0) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = static_cast<int>(0666 & ~mask);
    }
    if (hadFile_ && !rule_.ownFile) {
        keepOwner();
    }
    ::fchmod(fd_, static_cast<mode_t>(mode));
    return {};
}

// Root may give the new file any owner, anyone else only a group of theirs; what cannot be given
// is kept by writing the old file in place, as its other hard links are.
void OutputFile::keepOwner() {
    if (::fchown(fd_, old_.st_uid, old_.st_gid) != 0) {
        (void)!::fchown(fd_, static_cast<uid_t>(-1), old_.st_gid);
    }
    struct stat made {};
    const bool kept =
        ::fstat(fd_, &made) == 0 && made.st_uid == old_.st_uid && made.st_gid == old_.st_gid;
    inPlace_ = old_.st_nlink > 1 || !kept;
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
    if (const int error = copyBytes(fd_, out)) {
        refusal = Refusal::because(path_ + ": cannot write: " + std::strerror(error));
    }
    if (direct_ && ::close(out) != 0 && !refusal) {
        refusal = Refusal::because(path_ + ": cannot write: " + std::strerror(errno));
    }
    return refusal;
}

// The new bytes, whole in the temporary file, over the old ones; the old ones are copied aside
// first and put back if the write fails.
Refusal OutputFile::writeInPlace(int out) {
    std::string kept;
    const int keep = makeBeside(target_, ".old-", kept);
    int error = keep < 0 ? errno : copyBytes(out, keep);
    if (error != 0) {
        if (keep >= 0) {
            ::close(keep);
            ::unlink(kept.c_str());
        }
        return Refusal::because(path_ +
                                ": cannot copy the old file aside: " + std::strerror(error));
    }
    error = ::lseek(out, 0, SEEK_SET) != 0 ? errno : copyBytes(fd_, out);
    if (error == 0) {
        error = endHere(out);
    }
    if (error == 0 && ::fsync(out) != 0) {
        error = errno;
    }
    if (error == 0) {
        ::close(keep);
        ::unlink(kept.c_str());
        return {};
    }
    const bool restored =
        ::lseek(out, 0, SEEK_SET) == 0 && copyBytes(keep, out) == 0 && endHere(out) == 0;
    ::close(keep);
    if (!restored) {
        return Refusal::because(path_ + ": cannot write: " + std::strerror(error) +
                                "; its old bytes are in " + kept);
    }
    ::unlink(kept.c_str());
    return Refusal::because(path_ + ": cannot write: " + std::strerror(error) +
                            "; it is as it was");
}

// A rename over a file makes the file system put the new one's blocks on disk there and then
// (ext4's and btrfs's guard against losing both versions at a crash): the whole file's writeback
// at the end, one file after another in a folder of stems. Asked for as the bytes come, the
// same writeback goes on beside the writing instead. A new file is left to the kernel's own time.
void OutputFile::sendWritten() {
    if (!hadFile_ || direct_ || toStandardOutput_ || inPlace_) {
        return;
    }
    constexpr off_t sendEvery = off_t{4} << 20;
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);
    if (end - sent_ >= sendEvery) {
        // Only a hint: what it does not start, the rename or the kernel still does.
        (void)::sync_file_range(fd_, sent_, end - sent_, SYNC_FILE_RANGE_WRITE);
        sent_ = end;
    }
}

Refusal OutputFile::commit() {
    if (direct_ || toStandardOutput_) {
        Refusal refusal = copyToTarget();
        ::close(fd_);
        fd_ = -1;
        return refusal;
    }
    if (inPlace_) {
        // Only the very file that stood there, and only when it may be written; else it is
        // replaced as any other. The temporary file goes with this object.
        const int out =
            ::open(target_.c_str(), O_RDWR | O_CLOEXEC | (rule_.followLinks ? 0 : O_NOFOLLOW));
        struct stat now {};
        if (out >= 0 && ::fstat(out, &now) == 0 && now.st_dev == old_.st_dev &&
            now.st_ino == old_.st_ino && S_ISREG(now.st_mode)) {
            Refusal refusal = writeInPlace(out);
            if (::close(out) != 0 && !refusal) {
                refusal = Refusal::because(path_ + ": cannot write: " + std::strerror(errno));
            }
            return refusal;
        }
        if (out >= 0) {
            ::close(out);
        }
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

Refusal writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                            OutputRule rule) {
    OutputFile file(path, rule);
    Refusal refusal = file.create();
    if (!refusal) {
        refusal = file.write(bytes.data(), bytes.size());
    }
    return refusal ? refusal : file.commit();
}
