// Writing an output file so that it appears whole or not at all: the bytes go to a temporary file
// beside the target, which is renamed over it only once everything is written.
#ifndef FMTUNE_HOST_NATIVE_FILES_ATOMIC_FILE_H
#define FMTUNE_HOST_NATIVE_FILES_ATOMIC_FILE_H

#include <cstdint>
#include <string>
#include <vector>

// On failure `error` holds one line for stderr that names the file.
bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string& error);

#endif
