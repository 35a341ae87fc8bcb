// Sources made from the document's text for hearing parts of it: its instruments alone, for
// trying notes while the tune does not build, and the tune with one pattern for its whole order
// list, for hearing that pattern over and over.
#ifndef FMTUNE_EDITING_COMMANDS_DERIVED_SOURCES_H
#define FMTUNE_EDITING_COMMANDS_DERIVED_SOURCES_H

#include <cstdint>
#include <string>

#include "editing/text/source_outline.h"

namespace editing {

// Every instrument section that reads on its own, and a one-row pattern, so that it builds
// whatever faults the rest of the text holds.
std::string instrumentsSource(const SourceOutline& outline, const std::string& text);

// The text with the order list as `order N`: the first order line says it and the others say
// nothing; a text without one gets it.
std::string patternLoopSource(const SourceOutline& outline, const std::string& text,
                              uint8_t pattern);

}  // namespace editing

#endif
