/*
 * Opens, saves and takes snapshots of the source text of an editing session. openSource follows
 * the path's links once, records what stands at the resulting name, then reads the text and turns
 * away register logs and tune images. The target it returns is what saveSource expects, and a
 * fresh diskStateOf of that target, compared with the recorded one, shows a change.
 */
#include "host/native/editor/source_files.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "editing/commands/new_tune.h"
#include "host/common/file_intake.h"
#include "host/native/files/input_file.h"
#include "host/native/files/output_file.h"
#include "player/tune_check.h"

bool DiskState::operator==(const DiskState& other) const {
    if (exists != other.exists) {
        return false;
    }
    // Two absent files are equal. The change time also catches a rewrite that keeps the size and
    // puts the modification time back.
    return !exists ||
           (type == other.type && device == other.device && inode == other.inode &&
            size == other.size && modified.tv_sec == other.modified.tv_sec &&
            modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
            changed.tv_nsec == other.changed.tv_nsec);
}

DiskState diskStateOf(const std::string& path) {
    DiskState state;
    struct stat status {};
    // Any lstat failure, not just a missing file, counts as nothing there.
    if (path.empty() || ::lstat(path.c_str(), &status) != 0) {
        return state;
    }
    state.exists = true;
    state.type = status.st_mode & S_IFMT;
    state.device = status.st_dev;
    state.inode = status.st_ino;
    state.size = status.st_size;
    state.modified = status.st_mtim;
    state.changed = status.st_ctim;
    return state;
}

// Any text up to source's limit, whatever its first line holds, so that a text with a fault
// there still opens.
Refusal readSourceText(const std::string& path, std::string& text) {
    std::vector<uint8_t> bytes;
    // On a refusal `text` keeps what it held.
    if (Refusal refusal = readWholeFile(path, bytes, maxSourceBytes)) {
        return refusal;
    }
    text.assign(bytes.begin(), bytes.end());
    return {};
}

OpenedSource openSource(const std::string& path) {
    OpenedSource opened;
    struct stat status {};
    if (path.empty()) {
        opened.text = editing::newTuneText();
        return opened;
    }
    opened.target = outputTarget(path);
    // Taken before the read, so a write that lands during it shows up as a change later.
    opened.disk = diskStateOf(opened.target);
    if (::stat(path.c_str(), &status) != 0 && errno == ENOENT) {
        opened.text = editing::newTuneText();
        return opened;
    }
    // After any other stat failure the mode is still 0, so this is passed and the read below gives
    // the reason.
    if (S_ISDIR(status.st_mode)) {
        opened.refusal = Refusal::because(path + ": a folder, not tune source");
        return opened;
    }
    std::string text;
    if (Refusal refusal = readSourceText(path, text)) {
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
    // The kind alone does not refuse: bytes classed as an image that fail the check open as text.
    if (kind == InputKind::Image && checkTuneImage(bytes, text.size()).accepted) {
        opened.refusal = Refusal::because(path + ": a tune image, not tune source: 'fmtune dump " +
                                          path + " > NAME.tune' gives its source to edit");
        return opened;
    }
    opened.text = std::move(text);
    return opened;
}

Refusal saveSource(const std::string& target, const std::string& text) {
    OutputRule rule;
    rule.followLinks = false;
    return writeFileAtomically(target, std::vector<uint8_t>(text.begin(), text.end()), rule);
}
