/*
 * Creates, writes and commits one OutputFile, stopping at the first step that fails and leaving
 * its message in `error`.
 */
#include "host/native/files/atomic_file.h"

#include "host/native/files/output_file.h"

bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string& error) {
    OutputFile file(path);
    return file.create(error) && file.write(bytes.data(), bytes.size(), error) &&
           file.commit(error);
}
