// An output file that appears whole or not at all, written as it is made (writeFileAtomically
// does the same for bytes already in memory): everything goes to a temporary file beside the
// target, which replaces the target only on commit. Destroyed without commit (an error, an
// interrupt), it leaves nothing behind.
#ifndef FMTUNE_HOST_NATIVE_FILES_OUTPUT_FILE_H
#define FMTUNE_HOST_NATIVE_FILES_OUTPUT_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

class OutputFile {
  public:
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file; on failure `error` says why.
    bool create(std::string& error);
    // The temporary file's descriptor, for writers that take one.
    int descriptor() const { return fd_; }
    bool write(const uint8_t* data, size_t size, std::string& error);
    // Closes the temporary file and renames it to the target.
    bool commit(std::string& error);

  private:
    std::string path_;
    std::string temporary_;
    int fd_ = -1;
};

#endif
