// fmtune edit on a terminal: a recovery file offered back first when one is there, then the
// editor's screen until it is ended, and the recovery file removed when it ends as asked.
#ifndef FMTUNE_HOST_NATIVE_EDITOR_EDITOR_LOOP_H
#define FMTUNE_HOST_NATIVE_EDITOR_EDITOR_LOOP_H

#include <string>

#include "host/native/editor/edited_file.h"
#include "host/native/editor/source_files.h"

// `opened`: the source, read without a refusal; `file`: the file, claimed without one; `left`:
// what its recovery file holds, read without one. A caught stop signal (StopSignals, which the
// caller sets up) ends it as a key would not: the recovery file stays.
void runEditor(const OpenedSource& opened, EditedFile& file, const LeftRecovery& left);

#endif
