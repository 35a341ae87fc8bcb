// The pieces the play view is stacked from, one builder each, and how the channels' columns are
// laid out on a screen of a given width. Only the view's own sources include this.
#ifndef FMTUNE_PLAYBACK_VIEW_VIEW_PARTS_H
#define FMTUNE_PLAYBACK_VIEW_VIEW_PARTS_H

#include <cstddef>
#include <string>
#include <vector>

#include "playback/view/channel_columns.h"
#include "playback/view/play_view.h"
#include "playback/view/view_line_builder.h"

// A cell's fields each in the style of their kind (Dim when empty), or the whole in `whole`
// unless that is Plain; `marked` then overrides a character's style where it is not Plain. The
// cell is padded to `width`.
void addCell(ViewLineBuilder& line, const std::string& cell, ViewStyle whole, size_t width,
             const std::vector<ViewStyle>& marked = {});

ViewLine titleLine(const TuneDisplay& tune, const PlaySnapshot& play, const ViewSettings& settings,
                   size_t width);
// The cells of the progress bar beside the time, for a screen `width` wide.
size_t progressWidth(size_t width);

ViewLine timingLine(const TuneDisplay& tune, const PlaySnapshot& play, const ViewSettings& settings,
                    size_t width);
ViewLine orderLine(const TuneDisplay& tune, const PlaySnapshot& play, size_t width);
// The line under the meters: the notice (wrapped, so one or more lines), the keys, a prompt.
std::vector<ViewLine> footerLines(const ViewSettings& settings, const ChannelColumns& columns,
                                  size_t width);

// "1 0E Soft flute" wrapped into lines of the column's width.
std::vector<std::string> wrapped(const std::string& text, size_t width);

// `height` rows of the grid around the playing line.
std::vector<ViewLine> patternRowLines(const TuneDisplay& tune, const PlaySnapshot& play,
                                      const ViewSettings& settings, const ChannelColumns& columns,
                                      int height, size_t width);

#endif
