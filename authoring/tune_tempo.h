// A tune's tempo in musicians' terms, turned into the header's rate field. The player plays
// whole ticks a second (the rate field x 2 / 5, truncated), so a tempo is exact or refused, never
// rounded behind the writer's back.
#ifndef FMTUNE_AUTHORING_TUNE_TEMPO_H
#define FMTUNE_AUTHORING_TUNE_TEMPO_H

#include <cstdint>
#include <optional>
#include <string>

#include "outcome/refusal.h"

namespace authoring {

// The tick rates a rate field can give and a timer can play.
constexpr uint32_t minTicksPerSecond = 1;
constexpr uint32_t maxTicksPerSecond = 6553;  // the rate field 16383, the last load reads safely

// The rate field for a tick rate of 1..6553.
uint16_t rateFieldFor(uint32_t ticksPerSecond);

struct BeatTempo {
    uint32_t beatsPerMinute = 0;
    uint32_t rowsPerBeat = 4;
    uint32_t ticksPerRow = 6;  // the tune's speed
};

struct TempoTicks {
    std::optional<uint32_t> ticksPerSecond;  // empty when the tempo is not a whole tick rate
    Refusal refusal;                         // then why, and the nearest tempos that are
};

TempoTicks ticksForBeats(const BeatTempo& tempo);

}  // namespace authoring

#endif
