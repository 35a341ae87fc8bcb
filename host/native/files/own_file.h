// Files fmtune keeps for itself beside what a user works on (the editor's recovery file and its
// lock). In a folder others may write to, whatever stands at such a name may have been put there
// by someone else, to be followed or read: so one is taken only when it is a regular file of the
// user (the effective user, whom every permission check concerns), opened without following a
// link; a symbolic link, a FIFO, a device, a folder or another user's file is refused as what it
// is, and left as it is.
#ifndef FMTUNE_HOST_NATIVE_FILES_OWN_FILE_H
#define FMTUNE_HOST_NATIVE_FILES_OWN_FILE_H

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "outcome/refusal.h"

// None for a regular file of the user; else "PATH: not a file of yours but a symbolic link; ...".
Refusal ownFileRefusal(const std::string& path, const struct stat& status);

// What such a file holds, up to `limit` bytes (refused past it). `exists` false, and no refusal,
// when nothing stands at `path`.
Refusal readOwnFile(const std::string& path, size_t limit, std::string& text, bool& exists);

#endif
