// The source an editing session reads and writes: the file it opens (a new tune when the file is
// not there yet), read as every command reads tune source (at most 4 MiB, a device refused past
// that, a FIFO that stays silent refused after 10 s), what stands on disk at its name, to tell
// another writer's change, and the save, which goes through the one output rule
// (host/native/files/output_file.h).
#ifndef FMTUNE_HOST_NATIVE_EDITOR_SOURCE_FILES_H
#define FMTUNE_HOST_NATIVE_EDITOR_SOURCE_FILES_H

#include <sys/stat.h>

#include <string>

#include "outcome/refusal.h"

// What stands at a name, as far as telling a change goes: another file put there (a save by
// rename), the same file written to (its size, its times), or nothing any more.
struct DiskState {
    bool exists = false;
    mode_t type = 0;  // S_IFREG, S_IFLNK, ...
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool regular() const { return exists && type == S_IFREG; }
    bool operator==(const DiskState& other) const;
    bool operator!=(const DiskState& other) const { return !(*this == other); }
};

// Of the name itself: a symbolic link put there is a change.
DiskState diskStateOf(const std::string& path);

struct OpenedSource {
    std::string text;
    bool exists = false;  // false: a new tune, not yet written
    // The file the name stands for, its links followed once, here: what saves replace, and what
    // another writer is watched at.
    std::string target;
    DiskState disk;   // of `target`, taken before it was read
    Refusal refusal;  // the file cannot be read, or is no source (a tune image, a log)
};

// An empty path opens a new tune that has no name yet.
OpenedSource openSource(const std::string& path);

// The text at `path` as openSource reads it, faults and all.
Refusal readSourceText(const std::string& path, std::string& text);

// `text` over the file at `target` (links resolved already): a link someone has put at that name
// since is replaced, not followed. The old file stands until the new text is wholly written; a
// refusal says why it still does.
Refusal saveSource(const std::string& target, const std::string& text);

#endif
