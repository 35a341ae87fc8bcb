// The pieces the play view is stacked from, one builder each, and how the channels' columns are
// laid out on a screen of a given width. Only the view's own sources include this.
#ifndef FMTUNE_PLAYBACK_VIEW_VIEW_PARTS_H
#define FMTUNE_PLAYBACK_VIEW_VIEW_PARTS_H

#include <cstddef>
#include <string>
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

ViewLine titleLine(const TuneDisplay& tune, const PlaySnapshot& play, const ViewSettings& settings,
                   size_t width);
ViewLine timingLine(const TuneDisplay& tune, const PlaySnapshot& play, const ViewSettings& settings,
                    size_t width);
ViewLine orderLine(const TuneDisplay& tune, const PlaySnapshot& play, size_t width);
ViewLine footerLine(const ViewSettings& settings, const ChannelColumns& columns, size_t width);
// The key list that '?' shows in the grid's place.
std::vector<ViewLine> keyLines(int height, size_t width);

// "1 0E Soft flute" wrapped into lines of the column's width; the most any instrument of the
// tune needs, at most `most`.
std::vector<std::string> wrapped(const std::string& text, size_t width);
unsigned headingLinesWanted(const TuneDisplay& tune, const ChannelColumns& columns, unsigned most);
std::vector<ViewLine> headingLines(const TuneDisplay& tune, const PlaySnapshot& play,
                                   const ViewSettings& settings, const ChannelColumns& columns,
                                   unsigned lines, size_t width);
ViewLine meterLine(const PlaySnapshot& play, const ViewSettings& settings,
                   const ChannelColumns& columns, size_t width);

// `height` rows of the grid around the playing line.
std::vector<ViewLine> patternRowLines(const TuneDisplay& tune, const PlaySnapshot& play,
                                      const ViewSettings& settings, const ChannelColumns& columns,
                                      int height, size_t width);

#endif
