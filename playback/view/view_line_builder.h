// Builds one line of a play view left to right, remembering the style of each piece and cutting
// what does not fit the width. The tune view and the register log's header share it.
#ifndef FMTUNE_PLAYBACK_VIEW_VIEW_LINE_BUILDER_H
#define FMTUNE_PLAYBACK_VIEW_VIEW_LINE_BUILDER_H

#include <cstddef>
#include <string>
#include <utility>

#include "outcome/shown_text.h"
#include "playback/view/play_view.h"

// Text from a file (a title, a tag, an instrument's name) as a view line holds it: first as a
// terminal may safely show it (shownText: control bytes and bytes that are not UTF-8 as \xNN,
// cut with "..."), then each character past ASCII as one '?', so that a byte is a column.
inline std::string viewText(const std::string& text, size_t mostCharacters = 160) {
    const std::string shown = shownText(text, mostCharacters);
    std::string out;
    for (size_t i = 0; i < shown.size();) {
        const size_t length = shownCharacterLength(shown, i);
        out.push_back(length == 1 ? shown[i] : '?');
        i += length == 0 ? 1 : length;
    }
    return out;
}

class ViewLineBuilder {
  public:
    explicit ViewLineBuilder(size_t width) : width_(width) {}
    ViewLineBuilder& add(const std::string& text, ViewStyle style = ViewStyle::Plain) {
        if (line_.text.size() >= width_) {
            return *this;
        }
        const std::string piece = text.substr(0, width_ - line_.text.size());
        if (style != ViewStyle::Plain && !piece.empty()) {
            line_.spans.push_back({line_.text.size(), piece.size(), style});
        }
        line_.text += piece;
        return *this;
    }
    // Puts `text` against the right edge when there is room after what the line holds.
    ViewLineBuilder& addRight(const std::string& text, ViewStyle style) {
        if (line_.text.size() + 1 + text.size() <= width_) {
            line_.text.resize(width_ - text.size(), ' ');
            add(text, style);
        }
        return *this;
    }
    ViewLine take() { return std::move(line_); }

  private:
    size_t width_;
    ViewLine line_;
};

#endif
