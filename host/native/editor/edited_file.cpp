/*
 * Ties an editing session to its file on disk. The constructor records what was read, then claim
 * tries for the lock and stores the result in lock_ and recovery_, or in refusal_, unkept_ or
 * heldBy_. onDisk compares the file's present state with read_, the state last read or saved, and
 * looked_, the state at the last look. save, saveAs and reload bring both up to date, so that the
 * session's own writes do not show as changes.
 */
#include "host/native/editor/edited_file.h"

#include <sys/stat.h>

#include "host/native/files/output_file.h"

namespace {

// A new tune's session takes the first of these names no other new tune's session holds.
constexpr int untitledNames = 9;

// -1 means no regular file is there; an unnamed tune's empty target gives it too, as stat fails on
// an empty path.
int modeOf(const std::string& target) {
    struct stat status {};
    return ::stat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode)
               ? static_cast<int>(status.st_mode & 07777)
               : -1;
}

// Who may read the file may read who edits it.
mode_t lockMode(int sourceMode) {
    // Group and others get at most read: 0660 gives 0640, 0755 gives 0644.
    return sourceMode < 0 ? mode_t{0644} : static_cast<mode_t>(0600 | (sourceMode & 0044));
}

}  // namespace

EditedFile::EditedFile(std::string path, const OpenedSource& opened)
    : path_(std::move(path)), target_(opened.target), read_(opened.disk), looked_(opened.disk) {
    if (opened.exists) {
        readText_ = opened.text;
    }
    claim(modeOf(target_));
}

// The lock first; only its holder has a recovery file, and clears what killed saves left.
void EditedFile::claim(int sourceMode) {
    // With a target the first pass always returns; only an unnamed tune goes on to the next number
    // when a name is held.
    for (int untitled = 1; untitled <= untitledNames; ++untitled) {
        const EditPlaces places = editPlaces(target_, untitled);
        EditLock lock(places.lock, lockMode(sourceMode));
        if (lock.refusal()) {
            refusal_ = lock.refusal();
            return;
        }
        if (lock.unavailable()) {
            unkept_ = lock.unavailable();
            return;
        }
        if (lock.held()) {
            lock_ = std::move(lock);
            recovery_ = RecoveryFile(places.recovery, sourceMode);
            removeStalePartials(places.recovery);
            if (!target_.empty()) {
                removeStalePartials(target_);
            }
            return;
        }
        if (!target_.empty()) {
            heldBy_ = lock.heldBy();
            return;
        }
    }
    // Every new tune's name is taken: this one runs without a recovery file.
}

void EditedFile::saw(const std::string& text) {
    read_ = diskStateOf(target_);
    readText_ = text;
    looked_ = read_;
    lookedAnswer_ = OnDisk::AsRead;
}

EditedFile::OnDisk EditedFile::onDisk() {
    if (target_.empty() || (read_.exists && !read_.regular())) {
        return OnDisk::AsRead;
    }
    const DiskState now = diskStateOf(target_);
    if (now == looked_) {
        return lookedAnswer_;
    }
    looked_ = now;
    if (!now.exists) {
        lookedAnswer_ = read_.exists ? OnDisk::Removed : OnDisk::AsRead;
    } else if (now == read_) {
        lookedAnswer_ = OnDisk::AsRead;
    } else {
        std::string text;
        // A file that cannot be read, or that appeared where none was, counts as Changed.
        const bool same =
            read_.exists && now.regular() && !readSourceText(target_, text) && text == readText_;
        lookedAnswer_ = same ? OnDisk::AsRead : OnDisk::Changed;
        if (same) {
            read_ = now;
        }
    }
    return lookedAnswer_;
}

Refusal EditedFile::reload(std::string& text) {
    // Taken before the text is read: a write during the read then leaves the file differing from
    // looked_, and the next onDisk looks again.
    const DiskState before = diskStateOf(target_);
    if (Refusal refusal = readSourceText(target_, text)) {
        return refusal;
    }
    read_ = before;
    readText_ = text;
    looked_ = before;
    lookedAnswer_ = OnDisk::AsRead;
    return {};
}

Refusal EditedFile::save(const std::string& text) {
    if (!heldBy_.empty()) {
        return Refusal::because(path_ + ": " + heldBy_ + " is editing it");
    }
    if (Refusal refusal = saveSource(target_, text)) {
        return refusal;
    }
    saw(text);
    recovery_.remove();
    return {};
}

EditedFile::Over EditedFile::saveAsWouldReplace(const std::string& path) const {
    const std::string target = outputTarget(path);
    const DiskState there = diskStateOf(target);
    if (!there.regular()) {
        return Over::Nothing;  // nothing, or a device or FIFO, which takes the text as a stream
    }
    // Device and inode decide, not the name: two hard links to one file give ThisFile.
    const DiskState mine = diskStateOf(target_);
    return mine.exists && mine.device == there.device && mine.inode == there.inode
               ? Over::ThisFile
               : Over::AnotherFile;
}

Refusal EditedFile::saveAs(const std::string& path, const std::string& text) {
    // Taking its own lock again would fail against this session's own flock, so its own file goes
    // to save. A read-only session goes on to the lock below, which it can get once the other
    // editor has ended.
    if (saveAsWouldReplace(path) == Over::ThisFile && heldBy_.empty()) {
        return save(text);
    }
    const std::string target = outputTarget(path);
    const EditPlaces places = editPlaces(target);
    EditLock lock(places.lock, lockMode(modeOf(target)));
    if (lock.refusal()) {
        return lock.refusal();
    }
    // Where no lock can be made the save still goes ahead, and unkept_ then holds the reason.
    if (!lock.held() && !lock.unavailable()) {
        return Refusal::because(path + ": " + lock.heldBy() + " is editing it");
    }
    if (Refusal refusal = saveSource(target, text)) {
        return refusal;
    }
    // Done before lock_ is replaced, since that assignment releases the old lock and another
    // editor could then claim the old recovery file.
    recovery_.remove();
    lock_ = std::move(lock);
    path_ = path;
    target_ = target;
    heldBy_.clear();
    unkept_ = lock_.unavailable();
    // The mode is read again because the save may have just created the file.
    recovery_ = lock_.held() ? RecoveryFile(places.recovery, modeOf(target)) : RecoveryFile();
    saw(text);
    return {};
}

Refusal EditedFile::keep(const std::string& text) {
    return recovery_.write(text);
}
