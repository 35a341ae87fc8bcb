// The file an editing session edits and everything it keeps of it: the name, the file that name
// stood for when it was read (its links followed once), what was read or last saved there, to
// tell another writer's change from none, the lock that makes this session the file's one
// editor (edit_lock.h), and the recovery file (recovery_file.h). A session that finds another
// editor holding the file edits read-only: it neither saves over the file nor looks at, writes
// or removes the other's recovery file; saved under another name, it edits that file.
#ifndef FMTUNE_HOST_NATIVE_EDITOR_EDITED_FILE_H
#define FMTUNE_HOST_NATIVE_EDITOR_EDITED_FILE_H

#include <string>

#include "host/native/editor/edit_lock.h"
#include "host/native/editor/recovery_file.h"
#include "host/native/editor/source_files.h"
#include "outcome/refusal.h"

class EditedFile {
  public:
    // `path` as the user named it, empty for a tune not named yet; `opened` as read from it.
    EditedFile(std::string path, const OpenedSource& opened);

    // The lock's place holds what is no lock of fmtune's: the session cannot start.
    const Refusal& refusal() const { return refusal_; }
    // Another editor holds the file ("alice in process 1234"): the session is read-only.
    const std::string& heldBy() const { return heldBy_; }
    // No lock could be made (a state folder that cannot be written): the session edits, but
    // keeps no recovery file, and says why.
    const Refusal& unkept() const { return unkept_; }
    const std::string& path() const { return path_; }
    bool named() const { return !path_.empty(); }
    RecoveryFile& recovery() { return recovery_; }

    enum class OnDisk : uint8_t { AsRead, Changed, Removed };
    // What has become of the file since it was read or saved. It is read again only when what
    // stands at its name has changed since the last look, and text that is still what was read
    // (a touch, a save of the same text) is no change. A device or FIFO is never looked at.
    OnDisk onDisk();
    // The text there now, which the session takes instead of its own.
    Refusal reload(std::string& text);
    Refusal save(const std::string& text);

    // What a save as `path` would write over.
    enum class Over : uint8_t { Nothing, ThisFile, AnotherFile };
    Over saveAsWouldReplace(const std::string& path) const;
    // Takes the new file's lock first (refused while another editor holds it), saves, then lets
    // the old file's lock and recovery file go.
    Refusal saveAs(const std::string& path, const std::string& text);

    // The text not saved, into the recovery file (none kept while read-only).
    Refusal keep(const std::string& text);

  private:
    void claim(int sourceMode);
    void saw(const std::string& text);

    std::string path_;
    std::string target_;
    DiskState read_;  // as it was read or last saved
    std::string readText_;
    DiskState looked_;  // at the last look, and what it came to
    OnDisk lookedAnswer_ = OnDisk::AsRead;
    EditLock lock_;
    RecoveryFile recovery_;
    std::string heldBy_;
    Refusal refusal_;
    Refusal unkept_;
};

#endif
