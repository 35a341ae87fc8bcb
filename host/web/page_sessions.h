// The page instance's sessions, each made by the exports of its own file and read by the others:
// the edit session (web_edit_exports.cpp) and the MIDI keyboard's (web_midi_exports.cpp). Null
// until the page opens them.
#ifndef FMTUNE_HOST_WEB_PAGE_SESSIONS_H
#define FMTUNE_HOST_WEB_PAGE_SESSIONS_H

class EditSession;
class MidiEditing;

EditSession* pageEditSession();
MidiEditing* pageMidi();

#endif
