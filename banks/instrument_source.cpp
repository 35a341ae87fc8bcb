/*
 * Lays out instrument sections as source text, either as one whole or line by line, with the
 * printing of a section itself left to the authoring code.
 */
#include "banks/instrument_source.h"

#include "authoring/source_printer.h"
#include "outcome/shown_text.h"

namespace banks {

namespace {

constexpr size_t longestComment = 400;

}  // namespace

std::vector<std::string> originComments(const std::string& origin,
                                        const std::vector<std::string>& dropped) {
    // shownText leaves no control byte, which the source refuses in comments too.
    std::vector<std::string> lines = {"; from " + shownText(origin, longestComment)};
    if (!dropped.empty()) {
        std::string line = "; dropped:";
        for (size_t i = 0; i < dropped.size(); ++i) {
            line += (i == 0 ? " " : ", ") + dropped[i];
        }
        // The limit covers this whole line, its prefix included, while in the line above it covers
        // the origin alone.
        lines.push_back(shownText(line, longestComment));
    }
    return lines;
}

// Cuts the printed section at its line feeds and drops them. The text must end with one, as the
// step to the next line starts from the feed that was found.
std::vector<std::string> sectionLines(const authoring::Instrument& record) {
    const std::string text = authoring::printInstrumentSection(record);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string instrumentSource(const std::vector<SourceInstrument>& instruments) {
    std::string text;
    for (const SourceInstrument& instrument : instruments) {
        // Puts the blank line between sections only, so none comes before the first.
        if (!text.empty()) {
            text += '\n';
        }
        for (const std::string& line : instrument.comments) {
            text += line + '\n';
        }
        text += authoring::printInstrumentSection(instrument.record);
    }
    return text;
}

}  // namespace banks
