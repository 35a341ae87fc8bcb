/*
 * Writes bytes to a path through OutputFile's create, write and commit, returning the first step's
 * error or an empty string.
 */
#include "host/native/atomic_file.h"

#include "host/native/output_file.h"

std::string writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    OutputFile file(path);
    std::string error;
    if (!file.create(error) || !file.write(bytes.data(), bytes.size(), error) ||
        !file.commit(error)) {
        return error;
    }
    return "";
}
