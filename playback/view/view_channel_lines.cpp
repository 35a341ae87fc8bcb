// The channels' columns: how wide they are, their headings with the instrument each holds, and
// their meters.
#include <algorithm>

#include "playback/view/notation.h"
#include "playback/view/view_line_builder.h"
#include "playback/view/view_parts.h"

namespace {

// The heading of a channel: "3 08 Pluck arpeggio", "3 --" when it holds no instrument.
std::string headingText(const TuneDisplay& tune, unsigned channel, uint8_t instrument) {
    std::string text = channelText(channel) + " ";
    if (instrument == 0) {
        return text + "--";
    }
    text += instrumentText(instrument);
    // An instrument with no entry, or with an empty name, is headed by its number alone, with no
    // space left at the end.
    const auto name = tune.instrumentNames.find(instrument);
    if (name != tune.instrumentNames.end() && !name->second.empty()) {
        text += " " + name->second;
    }
    return text;
}

// Measures with channel 0 in place of the others, which holds as long as channelText gives them
// all texts of one length. A tune without instrument names gives 0, and channelColumns then falls
// back on cellWidth.
size_t longestHeading(const TuneDisplay& tune) {
    size_t longest = 0;
    for (const auto& [number, name] : tune.instrumentNames) {
        longest = std::max(longest, headingText(tune, 0, number).size());
    }
    return longest;
}

// Cuts as well as pads: a text longer than `width` loses its end, so the result fills the column
// exactly.
std::string padded(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

}  // namespace

bool heard(const ViewSettings& settings, unsigned channel) {
    return (settings.audible & (1u << channel)) != 0;
}

// As wide as the screen allows, up to the longest heading the tune can show on one line.
ChannelColumns channelColumns(const TuneDisplay& tune, const ViewSettings& settings, int width) {
    ChannelColumns columns;
    columns.shown = channelsThatFit(width);
    // Scrolling stops where the last channel stands in the last column, so first + shown stays
    // within gridChannels and the loops over the columns need no check of their own.
    columns.first = std::min(settings.firstChannel, gridChannels - columns.shown);
    // Compared as int before the cast, so that a width smaller than the line numbers, or a
    // negative one, gives no room instead of wrapping to a huge size.
    const size_t room = width > static_cast<int>(lineNumberWidth)
                            ? static_cast<size_t>(width) - lineNumberWidth
                            : 0;
    // The extra 1 is for the "|" drawn before a column's text.
    const size_t wanted = 1 + std::max(cellWidth, longestHeading(tune));
    // std::clamp needs its upper bound not to be below its lower one, hence the inner max. Room
    // that does not divide evenly is left over at the right.
    columns.width = std::clamp(room / columns.shown, narrowColumn, std::max(narrowColumn, wanted));
    return columns;
}

// Greedy at the spaces; a word longer than a line is broken where the line ends.
std::vector<std::string> wrapped(const std::string& text, size_t width) {
    // `width` must be at least 1, or a word would never get shorter and the inner loop would not
    // end. "3 08 Pluck arpeggio" at width 7 gives "3 08", "Pluck", "arpeggi" and "o".
    std::vector<std::string> lines;
    std::string current;
    size_t at = 0;
    while (at < text.size()) {
        const size_t space = text.find(' ', at);
        std::string word =
            text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        // Steps past the one space found. Two spaces in a row give an empty word, which the inner
        // loop skips, so runs of spaces collapse.
        at = space == std::string::npos ? text.size() : space + 1;
        while (!word.empty()) {
            const size_t join = current.empty() ? 0 : 1;
            if (current.size() + join + word.size() <= width) {
                current += (join != 0 ? " " : "") + word;
                word.clear();
            } else if (current.empty()) {
                current = word.substr(0, width);
                word.erase(0, width);
            } else {
                // The word is kept and tried again on the empty line, where it either fits or is
                // broken.
                lines.push_back(current);
                current.clear();
            }
        }
    }
    // An empty text still gives one empty line.
    if (!current.empty() || lines.empty()) {
        lines.push_back(current);
    }
    return lines;
}

// The most lines any of the tune's instruments needs, so that the grid does not move as the
// instruments change.
unsigned headingLinesWanted(const TuneDisplay& tune, const ChannelColumns& columns, unsigned most) {
    size_t lines = 1;
    for (const auto& [number, name] : tune.instrumentNames) {
        lines = std::max(lines, wrapped(headingText(tune, 0, number), columns.inner()).size());
    }
    // At least 1 even when `most` is 0.
    return static_cast<unsigned>(std::min<size_t>(lines, std::max(most, 1u)));
}

std::vector<ViewLine> headingLines(const TuneDisplay& tune, const PlaySnapshot& play,
                                   const ViewSettings& settings, const ChannelColumns& columns,
                                   unsigned lines, size_t width) {
    // The screen lines are built side by side: a channel adds its bar and one part to all of them
    // before the next channel starts, which keeps the columns aligned.
    std::vector<ViewLineBuilder> built(lines, ViewLineBuilder(width));
    for (ViewLineBuilder& line : built) {
        line.add(std::string(lineNumberWidth, ' '));
    }
    for (unsigned c = columns.first; c < columns.first + columns.shown; ++c) {
        const std::vector<std::string> parts =
            wrapped(headingText(tune, c, play.instruments[c]), columns.inner());
        const ViewStyle style = heard(settings, c) ? ViewStyle::Heading : ViewStyle::Muted;
        for (unsigned l = 0; l < lines; ++l) {
            built[l].add("|", ViewStyle::Dim);
            // A heading with fewer parts is filled with blanks; parts beyond `lines` are dropped.
            const std::string part = l < parts.size() ? parts[l] : "";
            built[l].add(padded(part, columns.inner()), style);
        }
    }
    std::vector<ViewLine> out;
    for (ViewLineBuilder& line : built) {
        out.push_back(line.take());
    }
    return out;
}

ViewLine meterLine(const PlaySnapshot& play, const ViewSettings& settings,
                   const ChannelColumns& columns, size_t width) {
    ViewLineBuilder line(width);
    line.add(std::string(lineNumberWidth, ' '));
    const unsigned cells = static_cast<unsigned>(columns.inner());
    for (unsigned c = columns.first; c < columns.first + columns.shown; ++c) {
        line.add("|", ViewStyle::Dim);
        if (!heard(settings, c)) {
            line.add(padded("  muted", cells), ViewStyle::Muted);
            continue;
        }
        const unsigned lit = play.peaksMeasured ? meterCells(play.peaks[c], cells) : 0;
        // Multiplied before dividing, since the integer division would otherwise give 0. With 10
        // cells, low is 6 and mid is 8: cells 0 to 5 are MeterLow, 6 and 7 MeterMid, 8 and 9
        // MeterHigh.
        const unsigned low = cells * 6 / 10;
        const unsigned mid = cells * 85 / 100;
        for (unsigned i = 0; i < cells; ++i) {
            if (i >= lit) {
                // Unlit cells are still written, so that the next channel's bar stays in its
                // column.
                line.add(" ");
            } else {
                line.add("#", i < low   ? ViewStyle::MeterLow
                              : i < mid ? ViewStyle::MeterMid
                                        : ViewStyle::MeterHigh);
            }
        }
    }
    return line.take();
}
