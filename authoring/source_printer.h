// Prints a tune model as tune source text: the dumper's canonical spelling of an image.
#ifndef FMTUNE_AUTHORING_SOURCE_PRINTER_H
#define FMTUNE_AUTHORING_SOURCE_PRINTER_H

#include <string>

#include "authoring/tune_model.h"

namespace authoring {

std::string printSource(const TuneModel& tune);

}  // namespace authoring

#endif
