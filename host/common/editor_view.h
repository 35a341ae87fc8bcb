// The editor's screen as lines of text for a screen of a given size, as the play view is laid
// out: the file and the settings that notes are typed with, whether the text builds (or its
// first fault, FILE:LINE:COL), the order list with the cursor's position, the block being edited
// with the cursor, the selection and the playing line, or the instrument panel, the meters, and
// a line for prompts and notices. Nothing here draws.
#ifndef FMTUNE_HOST_COMMON_EDITOR_VIEW_H
#define FMTUNE_HOST_COMMON_EDITOR_VIEW_H

#include <array>
#include <cstdint>
#include <vector>

#include "host/common/edit_session.h"
#include "playback/view/channel_columns.h"
#include "playback/view/play_view.h"
#include "playback/view/text_page.h"

// What the host knows beside the session: whether a play runs and where it stands, and the
// channels' peaks, the play's or the audition chip's.
struct EditorSound {
    bool playing = false;
    PlaySnapshot play;
    std::array<uint16_t, playerChannelCount> peaks{};
    bool peaksMeasured = false;
};

// A page shown in the grid's place (the keys, the effects) tells `fit`, when given, how far it
// scrolls.
std::vector<ViewLine> layoutEditor(EditSession& session, const EditorSound& sound, int width,
                                   int height, PageFit* fit = nullptr);

// The lines of the grid or the instrument panel, `height` of them.
std::vector<ViewLine> editorGridLines(EditSession& session, const EditorSound& sound,
                                      const ChannelColumns& columns, size_t width, int height);
std::vector<ViewLine> instrumentPanelLines(EditSession& session, size_t width, int height);

#endif
