/*
 * Decides what may be opened as tune source, and reads and writes both the source and its recovery
 * copy. openSource gives the text of a new tune for an empty or missing path, and otherwise turns
 * away folders, unreadable files, logs and tune images. Both kinds of file share readText and
 * saveSource, so the size limit on reading and the atomic write hold for the recovery file as
 * well.
 */
#include "host/native/editor/source_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "editing/commands/new_tune.h"
#include "host/common/file_intake.h"
#include "host/native/files/output_file.h"
#include "player/tune_check.h"

namespace {

// XDG_STATE_HOME counts only as an absolute path. Without it HOME is used, and with neither, the
// current folder.
std::string stateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/fmtune";
    }
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] != '\0' ? std::string(home) + "/.local/state/fmtune"
                                              : std::string(".");
}

// Each folder of `path` made as needed, as mkdir -p does.
void makeFolders(const std::string& path) {
    // The search starts at 1 to skip a leading slash: "/a/b" makes "/a", then "/a/b" in the pass
    // that finds no more slashes. Results of mkdir are ignored, since a folder that is already
    // there fails too; real trouble shows when the recovery file is written.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos) {
            return;
        }
    }
}

// The text of a file the editor wrote or is to edit: any text up to source's limit, whatever its
// first line holds, so that a text with a fault there still opens.
Refusal readText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Refusal::because(path + ": cannot open: " + std::strerror(errno));
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return Refusal::because(path + ": cannot read: " + std::strerror(errno));
    }
    if (text.size() > maxSourceBytes) {
        return tooLarge(path, text.size(), maxSourceBytes);
    }
    return Refusal();
}

}  // namespace

OpenedSource openSource(const std::string& path) {
    OpenedSource opened;
    struct stat status {};
    // Only a missing file means a new tune. After another stat failure the zeroed status is no
    // folder, so readText goes on to try the file and report why it cannot be opened.
    if (path.empty() || (::stat(path.c_str(), &status) != 0 && errno == ENOENT)) {
        opened.text = editing::newTuneText();
        return opened;
    }
    if (S_ISDIR(status.st_mode)) {
        opened.refusal = Refusal::because(path + ": a folder, not tune source");
        return opened;
    }
    std::string text;
    if (Refusal refusal = readText(path, text)) {
        opened.refusal = refusal;
        return opened;
    }
    opened.exists = true;
    // Text with faults opens, to be fixed; an image or a log is not text to edit.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const InputKind kind = kindOfInput(bytes, text.size(), path);
    if (kind == InputKind::Log || kind == InputKind::Gzip) {
        opened.refusal = Refusal::because(path + ": a register log, not tune source");
        return opened;
    }
    // Looking like an image is not enough to be turned away: the bytes must also pass the image
    // check, else the text opens for editing.
    if (kind == InputKind::Image && checkTuneImage(bytes, text.size()).accepted) {
        opened.refusal = Refusal::because(path + ": a tune image, not tune source: 'fmtune dump " +
                                          path + " > NAME.tune' gives its source to edit");
        return opened;
    }
    opened.text = std::move(text);
    return opened;
}

Refusal saveSource(const std::string& path, const std::string& text) {
    return writeFileAtomically(path, std::vector<uint8_t>(text.begin(), text.end()));
}

RecoveryFile::RecoveryFile(const std::string& sourcePath) {
    if (sourcePath.empty()) {
        const std::string folder = stateFolder();
        makeFolders(folder);
        path_ = folder + "/untitled.tune.fmtune-recovery";
        return;
    }
    const size_t slash = sourcePath.rfind('/');
    // The folder keeps its slash: "songs/a.tune" gives "songs/.a.tune.fmtune-recovery", and
    // "a.tune" gives ".a.tune.fmtune-recovery".
    const std::string folder = slash == std::string::npos ? "" : sourcePath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1);
    path_ = folder + "." + name + ".fmtune-recovery";
}

std::optional<std::string> RecoveryFile::left() const {
    std::string text;
    // A recovery file that cannot be read or is over the size limit counts as none, and no reason
    // is given.
    if (::access(path_.c_str(), F_OK) != 0 || readText(path_, text)) {
        return std::nullopt;
    }
    return text;
}

Refusal RecoveryFile::write(const std::string& text) {
    return saveSource(path_, text);
}

// A missing file is no error here, so callers may remove it without checking that it was ever
// written.
void RecoveryFile::remove() {
    ::unlink(path_.c_str());
}
