/*
 * Builds two playable variants of a tune's source from spans the outline locates, leaving the
 * caller's text as it is. One copies readable instruments ahead of a minimal tune; the other
 * rewrites the order list in a copy.
 */
#include "editing/commands/derived_sources.h"

#include "editing/commands/instrument_values.h"
#include "editing/text/section_text.h"

namespace editing {

std::string instrumentsSource(const SourceOutline& outline, const std::string& text) {
    std::string source;
    for (const Section& section : outline.sections()) {
        if (section.kind != SectionKind::Instrument ||
            readInstrument(outline, text, section.number).refusal) {
            continue;
        }
        const size_t first = outline.lines()[section.headerLine].start;
        const size_t end = outline.lines()[lastContentLine(outline, section)].end;
        source += text.substr(first, end - first) + "\n";
    }
    return source + "order 0\npattern 0 rows 1\n";
}

std::string patternLoopSource(const SourceOutline& outline, const std::string& text,
                              uint8_t pattern) {
    TextChange change;
    const std::string order = "order " + std::to_string(pattern);
    bool first = true;
    for (const Section& section : outline.sections()) {
        if (section.kind != SectionKind::Order) {
            continue;
        }
        const OutlineLine& line = outline.lines()[section.headerLine];
        // For pattern 5 the first order line becomes `order 5` and later ones become empty text in
        // place, so line numbers stay as they were.
        change.replace(line.start, line.contentEnd - line.start, first ? order : std::string());
        first = false;
    }
    // Still true when the loop met no order section.
    if (first) {
        insertSection(outline, SectionKind::Order, 0, {order}, change);
    }
    std::string looped = text;
    applyChange(looped, change);
    return looped;
}

}  // namespace editing
