// The channels' columns of the play view, for the view and for a host that lays out a screen of
// its own around the same grid (the editor): how many fit and how wide, their headings with the
// instrument each holds, their meters.
#ifndef FMTUNE_PLAYBACK_VIEW_CHANNEL_COLUMNS_H
#define FMTUNE_PLAYBACK_VIEW_CHANNEL_COLUMNS_H

#include <cstddef>
#include <vector>

#include "playback/view/play_view.h"

constexpr size_t lineNumberWidth = 2;
constexpr size_t narrowColumn = 1 + cellWidth;  // the bar, then the cell

// The channels on screen: from `first`, `shown` of them, each `width` columns wide with its bar.
// Columns grow past the cell, up to what an instrument's whole name needs, where there is room.
struct ChannelColumns {
    unsigned first = 0;
    unsigned shown = 1;
    size_t width = narrowColumn;
    size_t inner() const { return width - 1; }
};
ChannelColumns channelColumns(const TuneDisplay& tune, const ViewSettings& settings, int width);

bool heard(const ViewSettings& settings, unsigned channel);

// The most heading lines any of the tune's instruments needs, at most `most`.
unsigned headingLinesWanted(const TuneDisplay& tune, const ChannelColumns& columns, unsigned most);
std::vector<ViewLine> headingLines(const TuneDisplay& tune, const PlaySnapshot& play,
                                   const ViewSettings& settings, const ChannelColumns& columns,
                                   unsigned lines, size_t width);
ViewLine meterLine(const PlaySnapshot& play, const ViewSettings& settings,
                   const ChannelColumns& columns, size_t width);

#endif
