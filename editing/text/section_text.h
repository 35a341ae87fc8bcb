// Where new sections and lines go in source text, and how they are written there: in the
// spelling and the line ends the text already uses, a blank line before a new section.
#ifndef FMTUNE_EDITING_TEXT_SECTION_TEXT_H
#define FMTUNE_EDITING_TEXT_SECTION_TEXT_H

#include <cstdint>
#include <string>
#include <vector>

#include "editing/text/source_outline.h"
#include "editing/text/text_change.h"

namespace editing {

// The last line of a section that is not blank.
size_t lastContentLine(const SourceOutline& outline, const Section& section);

// Plans `lines` as new lines after line `after` (noLine: at the very start), or before `before`.
void insertLinesAfter(const SourceOutline& outline, size_t after,
                      const std::vector<std::string>& lines, TextChange& change);
void insertLinesBefore(const SourceOutline& outline, size_t before,
                       const std::vector<std::string>& lines, TextChange& change);

// Plans a new section of `lines` where a section of its kind and number belongs: after the last
// one of its kind numbered below it, else after the sections that come before its kind (the
// tune, instruments, the order list, patterns, riffs, in that order), with a blank line before.
void insertSection(const SourceOutline& outline, SectionKind kind, uint8_t number,
                   const std::vector<std::string>& lines, TextChange& change);

// Plans the removal of whole lines first..end-1.
void eraseLines(const SourceOutline& outline, size_t first, size_t end, TextChange& change);

}  // namespace editing

#endif
