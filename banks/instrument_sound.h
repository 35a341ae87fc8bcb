// A few words on how an instrument sounds, for lists: how many operators it takes, how they are
// connected, and the envelope of its main carrier.
#ifndef FMTUNE_BANKS_INSTRUMENT_SOUND_H
#define FMTUNE_BANKS_INSTRUMENT_SOUND_H

#include <string>

#include "authoring/tune_model.h"

namespace banks {

// "2-op", "4-op" (both halves, four operators), or "none" (no chip voice).
const char* operatorCount(const authoring::Instrument& record);

// "FM, feedback 3; carrier A15 D2 S7 R4 held, wave 1".
std::string soundDescription(const authoring::Instrument& record);

}  // namespace banks

#endif
