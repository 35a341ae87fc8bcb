// Whether a command's output is a file it also reads, or one of its other outputs: a file is the
// same however it is named (through symbolic links, ./, another folder's path or a hard link),
// by its device and inode; an output not there yet is the same as another when both come to one
// place once links and folders are resolved. Only regular files count: a device or a FIFO (the
// same /dev/null for two outputs) takes a stream and loses nothing.
#ifndef FMTUNE_HOST_NATIVE_FILES_SAME_FILE_H
#define FMTUNE_HOST_NATIVE_FILES_SAME_FILE_H

#include <string>
#include <vector>

#include "outcome/refusal.h"

// A file a command names, with what it is to the command ("the source", "the mix", "the stem
// of channel 3"). An empty path (the built-in tune) or "-" is never the same as another.
struct NamedFile {
    std::string path;
    std::string role;
};

// The first output that is an input or an output before it, as "OUT: the same file as IN (the
// ROLE): nothing is written"; none when every output is a file of its own. Outputs are taken
// as an output takes its name (output_file.h): through the links at it.
Refusal sameFileRefusal(const std::vector<NamedFile>& inputs,
                        const std::vector<NamedFile>& outputs);

#endif
