/*
 * Chooses where a tune's recovery and lock files lie, and reads, writes and removes the recovery
 * file. editPlaces prefers hidden files beside the tune and turns to the user's state folder when
 * there is no name, the folder cannot be written, or the target is not a regular file.
 * RecoveryFile then works on the path it is given, and does nothing when keeps() says there is
 * none to keep.
 */
#include "host/native/editor/recovery_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "host/common/file_intake.h"
#include "host/native/files/output_file.h"
#include "host/native/files/own_file.h"

namespace {

// A relative XDG_STATE_HOME is passed over in favour of HOME; with neither usable, the current
// folder serves.
std::string stateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/fmtune";
    }
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] != '\0' ? std::string(home) + "/.local/state/fmtune"
                                              : std::string(".");
}

// Each folder of `path` made as needed, as mkdir -p does, private to the user.
void makeFolders(const std::string& path) {
    // The search starts at 1 to skip the root's slash: "/a/b" makes "/a", then finds no more
    // slashes and makes "/a/b". Results are ignored, since most folders are there already.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos) {
            return;
        }
    }
}

EditPlaces placesNamed(const std::string& base) {
    return {base + ".fmtune-recovery", base + ".fmtune-lock"};
}

}  // namespace

EditPlaces editPlaces(const std::string& target, int untitled) {
    // The first untitled tune has no number; 2 gives untitled-2.tune before the endings are added.
    if (target.empty()) {
        const std::string folder = stateFolder();
        makeFolders(folder);
        return placesNamed(folder + "/untitled" +
                           (untitled > 1 ? "-" + std::to_string(untitled) : std::string()) +
                           ".tune");
    }
    const size_t slash = target.rfind('/');
    // Keeps its slash, so "songs/a.tune" gives "songs/.a.tune.fmtune-recovery", and a bare name
    // stays in the current folder.
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    struct stat status {};
    // A target that is not there yet counts as a file; a link or a device does not.
    const bool file = ::lstat(target.c_str(), &status) != 0 || S_ISREG(status.st_mode);
    if (file && ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0) {
        return placesNamed(folder + "." + name);
    }
    char real[PATH_MAX];
    std::string whole =
        (::realpath(folder.empty() ? "." : folder.c_str(), real) != nullptr ? std::string(real)
                                                                            : folder) +
        "/" + name;
    // The resolved path becomes one flat name, so equal names from different folders do not meet:
    // /mnt/a.tune becomes %mnt%a.tune.
    for (char& c : whole) {
        c = c == '/' ? '%' : c;
    }
    const std::string state = stateFolder();
    makeFolders(state);
    return placesNamed(state + "/" + whole);
}

// Keeps at most the owner's bits of the source's mode, and the owner can always read: 0644 gives
// 0600, 0444 gives 0400. A negative mode stands for no source and gives 0600.
RecoveryFile::RecoveryFile(std::string path, int sourceMode)
    : path_(std::move(path)),
      mode_(sourceMode < 0 ? mode_t{0600}
                           : static_cast<mode_t>((sourceMode | S_IRUSR) & (S_IRUSR | S_IWUSR))) {}

LeftRecovery RecoveryFile::left() const {
    LeftRecovery left;
    if (!keeps()) {
        return left;
    }
    std::string text;
    bool exists = false;
    left.refusal = readOwnFile(path_, maxSourceBytes, text, exists);
    // A missing file leaves both text and refusal unset, while an empty one sets an empty text.
    if (!left.refusal && exists) {
        left.text = std::move(text);
    }
    return left;
}

Refusal RecoveryFile::write(const std::string& text) {
    if (!keeps()) {
        return {};
    }
    OutputRule rule;
    rule.followLinks = false;
    rule.ownFile = true;
    rule.mode = mode_;
    return writeFileAtomically(path_, std::vector<uint8_t>(text.begin(), text.end()), rule);
}

void RecoveryFile::remove() {
    struct stat status {};
    // lstat looks at a link itself, not its target, and a file that ownFileRefusal objects to is
    // left in place.
    if (keeps() && ::lstat(path_.c_str(), &status) == 0 && !ownFileRefusal(path_, status)) {
        ::unlink(path_.c_str());
    }
}
