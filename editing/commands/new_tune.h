// What the editor writes from nothing: the source of a new tune, and a new instrument.
#ifndef FMTUNE_EDITING_COMMANDS_NEW_TUNE_H
#define FMTUNE_EDITING_COMMANDS_NEW_TUNE_H

#include <cstdint>
#include <string>
#include <vector>

namespace editing {

// A header at 125 bpm, a bass and three drums to start with, an order list that plays pattern 0,
// and pattern 0 with nothing in it yet: a tune that builds and plays 64 rows of silence.
std::string newTuneText();

// A plain two-operator voice, named after its number.
std::vector<std::string> newInstrumentLines(uint8_t number);

}  // namespace editing

#endif
