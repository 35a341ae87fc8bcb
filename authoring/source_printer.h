// Prints a tune model as tune source text: the dumper's canonical spelling of an image.
#ifndef FMTUNE_AUTHORING_SOURCE_PRINTER_H
#define FMTUNE_AUTHORING_SOURCE_PRINTER_H

#include <string>

#include "authoring/tune_model.h"

namespace authoring {

std::string printSource(const TuneModel& tune);

// One instrument's section as printSource prints it, from its header line to its last field
// or riff row, each line ended by a line feed.
std::string printInstrumentSection(const Instrument& instrument);

}  // namespace authoring

#endif
