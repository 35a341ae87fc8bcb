/*
 * Turns a key table into wrapped lines and cuts any list of lines down to one screen. tableLines
 * lays its rows out through wrappedText; pageLines then takes the window that starts at `first`,
 * adds the title and reports the scroll limits through PageFit. Widths are counted in bytes, so
 * they match columns only for text with one byte per character. Nothing is kept between calls, so
 * the scroll position has to come in with each one.
 */
#include "playback/view/text_page.h"

#include <algorithm>

#include "playback/view/view_line_builder.h"

namespace {

// The key column is never wider than this share of the screen, so that descriptions keep room.
constexpr size_t keyColumnShare = 3;

}  // namespace

std::vector<std::string> wrappedText(const std::string& text, size_t width, size_t indent) {
    std::vector<std::string> lines;
    // At least one column beside the indent keeps `room` above 0; at 0 `at` would not advance and
    // the loop would not end.
    width = std::max<size_t>(width, indent + 1);
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        const size_t room = width - (lines.empty() ? 0 : indent);
        size_t end = at + room;
        if (end >= text.size()) {
            end = text.size();
        } else {
            // Break at the last space within the room, or in the word when it alone is wider.
            const size_t space = text.rfind(' ', end);
            // The search includes the character at `end`, so a word that fills the room exactly
            // stays whole: "ab cd" in width 2 breaks at index 2 into "ab" and "cd". A space at
            // `at` itself is refused, since it would give an empty piece.
            if (space != std::string::npos && space > at) {
                end = space;
            }
        }
        lines.push_back(std::string(lines.empty() ? 0 : indent, ' ') + text.substr(at, end - at));
        at = end;
        while (at < text.size() && text[at] == ' ') {
            ++at;
        }
    }
    if (lines.empty()) {
        lines.emplace_back();
    }
    return lines;
}

std::string hintsThatFit(const std::vector<std::string>& hints, size_t width) {
    std::string line;
    for (const std::string& hint : hints) {
        const size_t more = (line.empty() ? 0 : 2) + hint.size();
        // The first hint that does not fit ends the line, even if a later one is shorter, so
        // callers must list hints by importance.
        if (line.size() + more > width) {
            break;
        }
        line += (line.empty() ? "" : "  ") + hint;
    }
    return line;
}

std::vector<PageLine> tableLines(const std::vector<KeyHelp>& rows, size_t width) {
    const size_t most = std::max<size_t>(width / keyColumnShare, 8);
    size_t column = 0;
    for (const KeyHelp& row : rows) {
        const size_t keys = std::string(row.keys).size();
        // In width 80 `most` is 26, so keys of up to 24 characters set the column. Wider ones are
        // left out here, exceed `column` below and get their own line.
        if (row.does[0] != '\0' && keys + 2 <= most) {
            column = std::max(column, keys + 2);
        }
    }
    std::vector<PageLine> lines;
    for (const KeyHelp& row : rows) {
        const std::string keys = row.keys;
        if (row.does[0] == '\0') {
            if (!lines.empty()) {
                lines.push_back({});
            }
            lines.push_back({keys, true});
            continue;
        }
        std::string first = keys;
        if (keys.size() + 2 > column) {
            lines.push_back({keys});  // too wide for the column: the words go under it
            first.clear();
        }
        first.resize(column, ' ');
        // Descriptions get at least 10 columns even on a narrower screen; pageLines cuts what runs
        // over.
        const std::vector<std::string> words =
            wrappedText(row.does, width > column + 10 ? width - column : 10);
        for (size_t i = 0; i < words.size(); ++i) {
            lines.push_back({(i == 0 ? first : std::string(column, ' ')) + words[i]});
        }
    }
    return lines;
}

std::vector<ViewLine> pageLines(const std::string& title, const std::vector<PageLine>& lines,
                                size_t first, int height, size_t width, PageFit* fit) {
    const size_t room = static_cast<size_t>(std::max(height, 1));
    std::vector<ViewLine> out;
    ViewLineBuilder heading(width);
    heading.add("  " + title, ViewStyle::Heading);
    out.push_back(heading.take());
    // One line for the title; when the list is longer than the rest, one more says where it is.
    size_t rows = room > 1 ? room - 1 : 0;
    const bool scrolls = lines.size() > rows;
    if (scrolls && rows > 1) {
        --rows;
    }
    const size_t maxFirst = lines.size() > rows ? lines.size() - rows : 0;
    first = std::min(first, maxFirst);
    for (size_t i = first; i < lines.size() && i < first + rows; ++i) {
        ViewLineBuilder line(width);
        line.add("  " + lines[i].text, lines[i].heading ? ViewStyle::Heading : ViewStyle::Plain);
        out.push_back(line.take());
    }
    out.resize(std::min(room, 1 + rows));
    if (scrolls && out.size() < room) {
        ViewLineBuilder where(width);
        where.add("  lines " + std::to_string(first + 1) + "-" +
                      std::to_string(std::min(lines.size(), first + rows)) + " of " +
                      std::to_string(lines.size()) + "   Up Down PgUp PgDn Home End move, Esc back",
                  ViewStyle::Dim);
        out.push_back(where.take());
    }
    out.resize(room);
    if (fit != nullptr) {
        fit->maxFirst = maxFirst;
        fit->rows = std::max<size_t>(rows, 1);
    }
    return out;
}
