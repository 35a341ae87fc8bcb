// Four-operator voices (algorithms 2 and 3) need a pair of the chip's two-operator channels, and
// only channels 1 to 6 have one: on channels 7 to 9 the two halves sound as two two-operator
// voices, nothing like the instrument. The player plays them as it finds them, so the source is
// warned, at the cell that gives such an instrument to such a channel.
#ifndef FMTUNE_AUTHORING_CHANNEL_PAIRING_H
#define FMTUNE_AUTHORING_CHANNEL_PAIRING_H

#include <string>
#include <vector>

#include "authoring/source_warnings.h"
#include "authoring/tune_model.h"

namespace authoring {

// The channels whose halves can make one four-operator voice: 1..6.
constexpr unsigned pairedChannels = 6;

// One warning for each four-operator instrument and channel 7..9 that a pattern an order position
// plays gives it to, at the first such cell, in the order the source wrote them.
std::vector<SourceWarning> pairingWarnings(const TuneModel& tune, const std::string& fileName);

}  // namespace authoring

#endif
