// fmtune edit on a terminal: a recovery file offered back first when one is there, then the
// editor's screen until it is ended, and the recovery file removed when it ends as asked.
#ifndef FMTUNE_HOST_NATIVE_EDITOR_EDITOR_LOOP_H
#define FMTUNE_HOST_NATIVE_EDITOR_EDITOR_LOOP_H

#include <string>

#include "host/common/live_input/midi_editing.h"
#include "host/native/devices/live_peers.h"
#include "host/native/editor/edited_file.h"
#include "host/native/editor/source_files.h"

// `opened`: the source, read without a refusal; `file`: the file, claimed without one; `left`:
// what its recovery file holds, read without one. A caught stop signal (StopSignals, which the
// caller sets up) ends it as a key would not: the recovery file stays. `peers`: a board and a
// keyboard asked for; a keyboard's notes are entered and heard as `midi` says (F9 turns
// recording off and on). A board or keyboard that cannot be opened is refused before anything
// is edited.
Refusal runEditor(const OpenedSource& opened, EditedFile& file, const LeftRecovery& left,
                  LivePeers& peers, MidiEditSettings midi);

#endif
