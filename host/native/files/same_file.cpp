/*
 * Reduces each named file to a place that can be compared, and refuses the first output whose
 * place is already taken. Inputs are placed first; each output is then compared with everything
 * before it and joins the list itself. The places hold for the moment of the call only.
 */
#include "host/native/files/same_file.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "host/native/files/output_file.h"

namespace {

// `exists` tells which fields identify the place: device and inode if true, `resolved` if false.
struct Place {
    bool counts = false;  // a regular file, or a name with nothing there yet
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string resolved;  // for a name with nothing there: its folder's real path and the name
};

Place placeOf(const NamedFile& file, bool output) {
    Place place;
    if (file.path.empty() || file.path == "-") {
        return place;
    }
    const std::string target = output ? outputTarget(file.path) : file.path;
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0) {
        place.counts = S_ISREG(status.st_mode);
        place.exists = true;
        place.device = status.st_dev;
        place.inode = status.st_ino;
        return place;
    }
    // The folder keeps its slash, so "/x.wav" splits into "/" and "x.wav" rather than an empty
    // folder; a bare "x.wav" is looked up in ".". A folder that realpath cannot resolve is
    // compared as spelled.
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    char real[PATH_MAX];
    place.counts = true;
    place.resolved =
        (::realpath(folder.c_str(), real) != nullptr ? std::string(real) : folder) + "/" + name;
    return place;
}

bool same(const Place& a, const Place& b) {
    if (!a.counts || !b.counts || a.exists != b.exists) {
        return false;
    }
    return a.exists ? a.device == b.device && a.inode == b.inode : a.resolved == b.resolved;
}

}  // namespace

Refusal sameFileRefusal(const std::vector<NamedFile>& inputs,
                        const std::vector<NamedFile>& outputs) {
    std::vector<std::pair<const NamedFile*, Place>> before;
    for (const NamedFile& input : inputs) {
        before.emplace_back(&input, placeOf(input, false));
    }
    for (const NamedFile& output : outputs) {
        const Place place = placeOf(output, true);
        for (const auto& [file, earlier] : before) {
            if (same(place, earlier)) {
                return Refusal::because(output.path + ": the same file as " + file->path + " (" +
                                        file->role + "): nothing is written");
            }
        }
        // Added only after the comparison, or the output would match itself.
        before.emplace_back(&output, place);
    }
    return {};
}
