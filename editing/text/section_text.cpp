/*
 * Turns requests to add or remove lines into byte edits planned on a TextChange; the text itself
 * is untouched until that change is applied. The offsets come from the outline, so outline and
 * change must belong to the same text. A new section is placed by finding the section it follows,
 * stepping back over that one's trailing blank lines and inserting there.
 */
#include "editing/text/section_text.h"

namespace editing {

namespace {

// The kinds a section of `kind` comes after, nearest first.
std::vector<SectionKind> kindsBefore(SectionKind kind) {
    switch (kind) {
        case SectionKind::Instrument:
            return {SectionKind::Tune};
        case SectionKind::Order:
            return {SectionKind::Instrument, SectionKind::Tune};
        case SectionKind::Pattern:
            return {SectionKind::Order, SectionKind::Instrument, SectionKind::Tune};
        case SectionKind::ChannelRiff:
            return {SectionKind::Pattern, SectionKind::Order, SectionKind::Instrument,
                    SectionKind::Tune};
        default:
            return {};
    }
}

// Goes by place in the text, not by nearest number: with patterns 5 and 2 written in that order, a
// new 6 follows 2. A section of the same number is no anchor. nullptr means that there is nothing
// to follow.
const Section* anchorFor(const SourceOutline& outline, SectionKind kind, uint8_t number) {
    const Section* anchor = nullptr;
    for (const Section& section : outline.sections()) {
        if (section.kind == kind && section.number < number) {
            anchor = &section;
        }
    }
    for (SectionKind before : kindsBefore(kind)) {
        if (anchor == nullptr) {
            anchor = outline.lastOf(before);
        }
    }
    return anchor;
}

std::string joined(const std::vector<std::string>& lines, const std::string& lineEnd) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += (i == 0 ? "" : lineEnd) + lines[i];
    }
    return text;
}

}  // namespace

size_t lastContentLine(const SourceOutline& outline, const Section& section) {
    size_t line = section.endLine;
    while (line > section.headerLine + 1 && outline.lines()[line - 1].blank()) {
        --line;
    }
    return line - 1;
}

void insertLinesAfter(const SourceOutline& outline, size_t after,
                      const std::vector<std::string>& lines, TextChange& change) {
    const std::string& eol = outline.lineEnd();
    if (after == noLine) {
        change.insert(outline.lines().front().start, joined(lines, eol) + eol);
        return;
    }
    const OutlineLine& line = outline.lines()[after];
    // After a last line without a line end, the line end goes in first, and the text still ends
    // without one.
    if (line.hasLineEnd()) {
        change.insert(line.next, joined(lines, eol) + eol);
    } else {
        change.insert(line.end, eol + joined(lines, eol));
    }
}

void insertLinesBefore(const SourceOutline& outline, size_t before,
                       const std::vector<std::string>& lines, TextChange& change) {
    change.insert(outline.lines()[before].start,
                  joined(lines, outline.lineEnd()) + outline.lineEnd());
}

void insertSection(const SourceOutline& outline, SectionKind kind, uint8_t number,
                   const std::vector<std::string>& lines, TextChange& change) {
    const Section* anchor = anchorFor(outline, kind, number);
    std::vector<std::string> spaced = lines;
    const std::vector<OutlineLine>& all = outline.lines();
    if (anchor == nullptr) {
        // The text has no section to follow: the new one goes at its end.
        size_t last = all.size() - 1;
        const bool emptyText = all.size() == 1 && all[0].end == all[0].start;
        if (emptyText) {
            change.insert(all[0].start, joined(lines, outline.lineEnd()) + outline.lineEnd());
            return;
        }
        // An empty last line already serves as the blank line above the section.
        if (!all[last].blank()) {
            spaced.insert(spaced.begin(), std::string());
        }
        insertLinesAfter(outline, last, spaced, change);
        return;
    }
    // The anchor's own trailing blank lines end up below the new section and keep it apart from
    // the next one.
    spaced.insert(spaced.begin(), std::string());
    insertLinesAfter(outline, lastContentLine(outline, *anchor), spaced, change);
}

void eraseLines(const SourceOutline& outline, size_t first, size_t end, TextChange& change) {
    const std::vector<OutlineLine>& all = outline.lines();
    if (first >= end) {
        return;
    }
    size_t from = all[first].start;
    size_t to = all[end - 1].next;
    // The text's last line has no line end of its own: the one before it goes instead. (An empty
    // last line is only the place after the text's last line end.)
    if (!all[end - 1].hasLineEnd() && all[end - 1].end > all[end - 1].start && first > 0) {
        // In "a", a line feed and "b", erasing the second line takes bytes 1 and 2 and leaves "a".
        from = all[first - 1].end;
    }
    change.erase(from, to - from);
}

}  // namespace editing
