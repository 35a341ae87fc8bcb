// The grid: the playing pattern's rows around the playing line, each cell's note, instrument and
// command in a style of its own, beat rows marked; past the pattern's last row (row 3F, or the row
// whose jump ends it) the first rows of the pattern that plays next, dimmed, from the row it
// starts at.
#include <algorithm>

#include "playback/view/notation.h"
#include "playback/view/view_line_builder.h"
#include "playback/view/view_parts.h"
#include "player/tune_image.h"

namespace {

// Where a screen row of the grid comes from.
struct ShownRow {
    const PatternDisplay* pattern = nullptr;  // none: a blank line
    unsigned row = 0;
    bool next = false;  // the pattern that plays after this one
};

const PatternDisplay& patternOf(const TuneDisplay& tune, int number) {
    static const PatternDisplay silent{emptyGrid(), {}};
    const auto found = tune.patterns.find(static_cast<uint8_t>(number));
    return number >= 0 && found != tune.patterns.end() ? found->second : silent;
}

// The pattern the player selects after order position `order`, as it selects it: the next
// position, back to 0 past the end, a jump entry's target (0 past the end) read for its number.
int nextPattern(const std::vector<uint8_t>& orders, uint8_t order) {
    using namespace tune_image;
    if (orders.empty()) {
        return -1;
    }
    size_t position = static_cast<uint8_t>(order + 1);
    position = position < orders.size() ? position : 0;
    uint8_t entry = orders[position];
    if ((entry & orderJumpMarker) != 0) {
        const size_t target = entry & orderTargetMask;
        entry = orders[target < orders.size() ? target : 0];
    }
    entry &= orderTargetMask;
    return entry < patternNumberLimit ? entry : -1;
}

class GridRows {
  public:
    GridRows(const TuneDisplay& tune, const PlaySnapshot& play)
        : current_(patternOf(tune, play.pattern)),
          next_(patternOf(tune, nextPattern(tune.orders, play.order))) {
        const auto jump = current_.jumps.lower_bound(play.line);
        if (jump != current_.jumps.end()) {
            lastRow_ = jump->first;
            nextStart_ = jump->second;
        }
    }
    ShownRow at(int row) const {
        if (row < 0) {
            return {};
        }
        if (row <= static_cast<int>(lastRow_)) {
            return {&current_, static_cast<unsigned>(row), false};
        }
        const unsigned inNext = nextStart_ + static_cast<unsigned>(row) - lastRow_ - 1;
        return inNext < gridLines ? ShownRow{&next_, inNext, true} : ShownRow{};
    }

  private:
    const PatternDisplay& current_;
    const PatternDisplay& next_;
    unsigned lastRow_ = gridLines - 1;
    unsigned nextStart_ = 0;
};

ViewStyle fieldStyle(const CellField& field) {
    if (field.empty) {
        return ViewStyle::Dim;
    }
    switch (field.kind) {
        case CellField::Note:
            return ViewStyle::Note;
        case CellField::Instrument:
            return ViewStyle::Instrument;
        case CellField::Command:
            return ViewStyle::Command;
    }
    return ViewStyle::Plain;
}

ViewLine gridLine(const ShownRow& shown, bool playing, const ViewSettings& settings,
                  const ChannelColumns& columns, size_t width) {
    ViewLineBuilder line(width);
    if (shown.pattern == nullptr) {
        return line.take();
    }
    const bool beat =
        !playing && !shown.next && settings.beatRows != 0 && shown.row % settings.beatRows == 0;
    const ViewStyle number = playing ? ViewStyle::Playing : beat ? ViewStyle::Beat : ViewStyle::Dim;
    line.add(rowText(shown.row), number);
    for (unsigned c = columns.first; c < columns.first + columns.shown; ++c) {
        line.add("|", playing ? ViewStyle::Playing : ViewStyle::Dim);
        ViewStyle whole = ViewStyle::Plain;
        if (playing) {
            whole = ViewStyle::Playing;
        } else if (shown.next || !heard(settings, c)) {
            whole = ViewStyle::Dim;
        }
        addCell(line, shown.pattern->rows[shown.row][c], whole, columns.inner());
    }
    ViewLine taken = line.take();
    taken.beatRow = beat;
    return taken;
}

}  // namespace

void addCell(ViewLineBuilder& line, const std::string& cell, ViewStyle whole, size_t width,
             const std::vector<ViewStyle>& marked) {
    std::string text = cell;
    text.resize(std::max(width, cell.size()), ' ');
    std::vector<ViewStyle> styles(text.size(), whole);
    if (whole == ViewStyle::Plain) {
        for (const CellField& field : cellFields(cell)) {
            for (size_t i = field.start; i < field.start + field.length && i < styles.size(); ++i) {
                styles[i] = fieldStyle(field);
            }
        }
    }
    for (size_t i = 0; i < marked.size() && i < styles.size(); ++i) {
        if (marked[i] != ViewStyle::Plain) {
            styles[i] = marked[i];
        }
    }
    for (size_t i = 0; i < text.size();) {
        size_t end = i + 1;
        while (end < text.size() && styles[end] == styles[i]) {
            ++end;
        }
        line.add(text.substr(i, end - i), styles[i]);
        i = end;
    }
}

std::vector<ViewLine> patternRowLines(const TuneDisplay& tune, const PlaySnapshot& play,
                                      const ViewSettings& settings, const ChannelColumns& columns,
                                      int height, size_t width) {
    const GridRows rows(tune, play);
    const int middle = height / 2;
    std::vector<ViewLine> lines;
    for (int r = 0; r < height; ++r) {
        const int row = static_cast<int>(play.line) + r - middle;
        lines.push_back(gridLine(rows.at(row), r == middle, settings, columns, width));
    }
    return lines;
}
