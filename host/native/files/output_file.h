// An output file that appears whole or not at all, written as it is made, and that does no harm
// to what stands at its path. Every command's output and every save of the editor goes through
// here:
//   - a regular file (or none) is replaced by a temporary file beside it, renamed over it only
//     on commit, with the old file's permissions, owner and group (where the user may give them:
//     root always, anyone the group of theirs it had);
//   - a file the rename would not keep as it was, one with other hard links or an owner or group
//     the user cannot give a new file, is written in place instead, once the new bytes are whole
//     beside it and its old bytes are copied aside (.NAME.old-PID-XXXXXX, removed when the write
//     is done; the old bytes go back if it fails, and the copy stays if the process dies in the
//     middle), as editors that keep hard links do; one the user may not write is replaced;
//   - a symbolic link keeps standing: the file it names is the one replaced;
//   - a character device or a FIFO (/dev/null, a pipe someone reads) is written directly, since
//     neither can be replaced and both take a stream; a directory, socket or block device is
//     refused with the reason;
//   - "-" is standard output: the file is made aside and copied there on commit, so that a format
//     whose header comes last still arrives whole; a standard output closed at the start is
//     refused before anything is made.
// Destroyed without commit (an error, an interrupt), it leaves nothing behind; temporary files
// that a killed run left beside a target are removed by the next run that writes there.
#ifndef FMTUNE_HOST_NATIVE_FILES_OUTPUT_FILE_H
#define FMTUNE_HOST_NATIVE_FILES_OUTPUT_FILE_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "outcome/refusal.h"

// How an output takes the name it is given; the default is a command's.
struct OutputRule {
    // false: the name itself is replaced, even when it is now a symbolic link, for a name whose
    // links were followed once already (the editor saving the file it opened, whose name someone
    // may have turned into a link since).
    bool followLinks = true;
    // A file fmtune keeps for itself (own_file.h): made only where nothing or a regular file of
    // the user stands, always by rename, with exactly `mode`.
    bool ownFile = false;
    mode_t mode = 0600;
};

class OutputFile {
  public:
    explicit OutputFile(std::string path, OutputRule rule = OutputRule());
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens what the bytes go to; a refusal names the file and says why.
    Refusal create();
    // Where the bytes go, for writers that take a descriptor; seekable unless it is the target
    // itself (a device or FIFO).
    int descriptor() const { return fd_; }
    bool seekable() const { return !direct_; }
    Refusal write(const uint8_t* data, size_t size);
    // For a writer of large files through descriptor(): starts sending what has been written
    // so far to the disk when the file will replace another (see the definition). Harmless to
    // call after every write.
    void sendWritten();
    // Puts the file in place.
    Refusal commit();

    // The path the file appears at once committed: the link's target for a symbolic link.
    const std::string& target() const { return target_; }

  private:
    Refusal createBeside(int mode);
    void keepOwner();
    Refusal copyToTarget();
    Refusal writeInPlace(int out);

    std::string path_;  // as the user gave it
    OutputRule rule_;
    std::string target_;  // what is replaced
    std::string temporary_;
    int fd_ = -1;
    bool direct_ = false;
    bool toStandardOutput_ = false;
    bool hadFile_ = false;  // a regular file stood at the target: `old_` is its status
    struct stat old_ {};
    bool inPlace_ = false;
    off_t sent_ = 0;  // bytes sendWritten has started to send
};

// `bytes` into `path` as an OutputFile writes them.
Refusal writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                            OutputRule rule = OutputRule());

// What an output at `path` replaces: `path` itself, or what its symbolic links name, followed as
// far as they go (to a name that is not there yet, too).
std::string outputTarget(const std::string& path);

// The temporary files beside `target` of runs that have ended without putting them in place.
void removeStalePartials(const std::string& target);

#endif
