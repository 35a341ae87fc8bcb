// fmtune edit on a terminal: a recovery file offered back first when one is there, then the
// editor's screen until it is ended, and the recovery file removed when it ends as asked.
#ifndef FMTUNE_HOST_NATIVE_EDITOR_EDITOR_LOOP_H
#define FMTUNE_HOST_NATIVE_EDITOR_EDITOR_LOOP_H

#include <string>

#include "host/native/editor/source_files.h"

// `path` empty: a new tune with no name yet; `opened` its source, read without a refusal. A
// caught stop signal (StopSignals, which the caller sets up) ends it as a key would not: the
// recovery file stays.
void runEditor(const std::string& path, const OpenedSource& opened);

#endif
