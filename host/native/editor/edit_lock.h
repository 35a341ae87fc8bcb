// One editor per file. A session holds the lock file of what it edits for as long as it runs: a
// file made new (never through a link) that holds a record of who holds it (the process, its
// user, its host), and that the session keeps an flock on. The flock is what tells a live editor
// from one that is gone, however it went: the kernel lets it go with the process, even after
// kill -9, and a process number used again by another program does not hold it. So the next
// editor of the file learns who edits it and opens it read-only, and a lock left by an editor
// that ended without removing it is taken over.
#ifndef FMTUNE_HOST_NATIVE_EDITOR_EDIT_LOCK_H
#define FMTUNE_HOST_NATIVE_EDITOR_EDIT_LOCK_H

#include <sys/types.h>

#include <string>

#include "outcome/refusal.h"

class EditLock {
  public:
    // Holds nothing.
    EditLock() = default;
    // Takes the lock at `path`, or learns who holds it; a lock made new gets `mode` (those who
    // may read the file edited may read who edits it).
    explicit EditLock(std::string path, mode_t mode = 0644);
    // Removes the lock file it holds.
    ~EditLock();
    EditLock(EditLock&& other) noexcept;
    EditLock& operator=(EditLock&& other) noexcept;
    EditLock(const EditLock&) = delete;
    EditLock& operator=(const EditLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // Who holds it when another editor does: "alice in process 1234", "... on HOST".
    const std::string& heldBy() const { return heldBy_; }
    // What stands at the lock's place is no lock (a link, a FIFO, ...).
    const Refusal& refusal() const { return refusal_; }
    // None can be made there (a folder that cannot be written, a full disk): nobody holds it.
    const Refusal& unavailable() const { return unavailable_; }
    const std::string& path() const { return path_; }

  private:
    void take(mode_t mode);
    void writeRecord();
    void release();

    std::string path_;
    int fd_ = -1;
    std::string heldBy_;
    Refusal refusal_;
    Refusal unavailable_;
};

#endif
