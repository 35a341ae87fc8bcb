// Where an editing session keeps what it has not saved, and the file that keeps it.
//
// Beside the file edited (its links followed), as .NAME.fmtune-recovery, with the session's lock
// .NAME.fmtune-lock (edit_lock.h), as editors of this platform keep their swap and lock files:
// on the same file system, and found by whoever edits the file next, whichever link they came
// by. Where that cannot be (a tune not named yet, a device saved to, a folder the user may not
// write), both are in the user's state folder, $XDG_STATE_HOME/fmtune (~/.local/state/fmtune
// without it), named after the whole path with each '/' as '%', or untitled.tune (untitled-2.tune
// and on while an editor of a new tune already runs).
//
// Nobody else can aim or read the recovery file. Each text is written into a file made new and
// exclusive beside it (mkstemp: O_CREAT|O_EXCL, never through a link), mode 0600 (without the
// owner's write when the source lacks it, never more than the source gives), and renamed over
// the name, which replaces a name and never what a link there names. What stands at the name
// already is only read, replaced or removed when it is a regular file of the user; anything else
// is refused as what it is (own_file.h). It is read as source is, at most 4 MiB.
#ifndef FMTUNE_HOST_NATIVE_EDITOR_RECOVERY_FILE_H
#define FMTUNE_HOST_NATIVE_EDITOR_RECOVERY_FILE_H

#include <sys/types.h>

#include <optional>
#include <string>

#include "outcome/refusal.h"

struct EditPlaces {
    std::string recovery;
    std::string lock;
};

// For the file at `target` (links resolved), empty for a tune not named yet; `untitled` counts
// the new tunes' names from 1.
EditPlaces editPlaces(const std::string& target, int untitled = 1);

struct LeftRecovery {
    std::optional<std::string> text;  // none: nothing there
    Refusal refusal;                  // something there that is not the user's to take
};

class RecoveryFile {
  public:
    // Keeps nothing: a session that does not hold the lock.
    RecoveryFile() = default;
    // `sourceMode`: the permissions of the file edited, or -1 for one not there.
    RecoveryFile(std::string path, int sourceMode);

    bool keeps() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    mode_t mode() const { return mode_; }
    // What an editor that did not end cleanly left there.
    LeftRecovery left() const;
    Refusal write(const std::string& text);
    void remove();

  private:
    std::string path_;
    mode_t mode_ = 0600;
};

#endif
