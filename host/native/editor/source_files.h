// The files an editing session reads and writes: the source it opens (a new tune when the file
// is not there yet), the source it saves, atomically and with the old file's permissions, and
// the recovery file it keeps the text in after every change.
//
// The recovery file lives beside the source, as .NAME.fmtune-recovery, on the same file system
// and found by whoever finds the source; a tune not named yet keeps it in
// $XDG_STATE_HOME/fmtune (~/.local/state/fmtune without it) as untitled.tune.fmtune-recovery. It
// is written after every change that leaves the text different from the file, removed when the
// text is saved or the change undone, and removed when the editor ends as asked; so one that is
// there at the start holds what an editor that did not end cleanly had not saved.
#ifndef FMTUNE_HOST_NATIVE_EDITOR_SOURCE_FILES_H
#define FMTUNE_HOST_NATIVE_EDITOR_SOURCE_FILES_H

#include <optional>
#include <string>

#include "outcome/refusal.h"

struct OpenedSource {
    std::string text;
    bool exists = false;  // false: a new tune, not yet written
    Refusal refusal;      // the file cannot be read, or is no source (a tune image, a log)
};

// An empty path opens a new tune that has no name yet.
OpenedSource openSource(const std::string& path);

// The old file stands until the new text is wholly written; a refusal says why it still does.
Refusal saveSource(const std::string& path, const std::string& text);

class RecoveryFile {
  public:
    // For the source at `sourcePath`, empty for a tune not named yet.
    explicit RecoveryFile(const std::string& sourcePath);

    const std::string& path() const { return path_; }
    // What an editor that did not end cleanly left there.
    std::optional<std::string> left() const;
    Refusal write(const std::string& text);
    void remove();

  private:
    std::string path_;
};

#endif
