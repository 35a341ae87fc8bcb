// What the page shows of an editing session, as one JSON object it reads after each key: the
// file, the build's status or first fault, the settings notes are typed with, the order list and
// the cursor's position in it, the block being edited with its cells, the cursor and the
// selection, a prompt or notice, the instrument panel's lines when it is shown, and the play
// view's settings the keys have left.
#ifndef FMTUNE_HOST_WEB_EDIT_VIEW_JSON_H
#define FMTUNE_HOST_WEB_EDIT_VIEW_JSON_H

#include <string>

#include "host/common/edit_session.h"

std::string editViewJson(EditSession& session);

// The editor's keys as fmtune edit lists them on '?' (host/common/editor_key_help.h), for the
// page to lay out in its own columns: [{"keys": ..., "does": ...}], a heading's `does` empty and
// a line that goes on from the one before with empty `keys`.
std::string keyHelpJson();

// The effect reference the play view and the editor show behind e and F1
// (playback/view/command_reference.h), for the page to lay out as it lays out the keys:
// {"intro": how commands are written, "rows": [{"keys": "0APP", "does": ...}]}.
std::string effectReferenceJson();

#endif
