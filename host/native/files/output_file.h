// An output file that appears whole or not at all, written as it is made, and that does no harm
// to what stands at its path:
//   - a regular file (or none) is replaced by a temporary file beside it, renamed over it only
//     on commit, with the old file's permissions; the old file's other hard links keep the old
//     content, as with any editor that saves by rename;
//   - a symbolic link keeps standing: the file it names is the one replaced;
//   - a character device or a FIFO (/dev/null, a pipe someone reads) is written directly, since
//     neither can be replaced and both take a stream; a directory, socket or block device is
//     refused with the reason;
//   - "-" is standard output: the file is made aside and copied there on commit, so that a format
//     whose header comes last still arrives whole.
// Destroyed without commit (an error, an interrupt), it leaves nothing behind; temporary files
// that a killed run left beside a target are removed by the next run that writes there.
#ifndef FMTUNE_HOST_NATIVE_FILES_OUTPUT_FILE_H
#define FMTUNE_HOST_NATIVE_FILES_OUTPUT_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "outcome/refusal.h"

class OutputFile {
  public:
    explicit OutputFile(std::string path);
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
    // Puts the file in place.
    Refusal commit();

    // The path the file appears at once committed: the link's target for a symbolic link.
    const std::string& target() const { return target_; }

  private:
    Refusal createBeside(int mode);
    Refusal copyToTarget();

    std::string path_;    // as the user gave it
    std::string target_;  // what is replaced
    std::string temporary_;
    int fd_ = -1;
    bool direct_ = false;
    bool toStandardOutput_ = false;
};

// `bytes` into `path` as an OutputFile writes them.
Refusal writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

#endif
