#include "authoring/tune_tempo.h"

#include <cstdio>

namespace authoring {

namespace {

constexpr uint32_t secondsPerMinute = 60;

// "127.5", "130", "86.67": a beat rate as people write it.
std::string beatsText(double beatsPerMinute) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", beatsPerMinute);
    std::string shown = text;
    while (shown.back() == '0')
        shown.pop_back();
    if (shown.back() == '.')
        shown.pop_back();
    return shown;
}

}  // namespace

// Several fields give the same rate: load takes field x 2 / 5 and drops the remainder, so 130,
// 131 and 132 all play 52 ticks a second. The smallest is the one that names the rate itself
// (130 x 2 / 5 is 52 exactly; for an odd rate nothing is exact and the smallest comes nearest,
// from above), and for 50 ticks it is 125, the field the format's own default stands for.
uint16_t rateFieldFor(uint32_t ticksPerSecond) {
    return static_cast<uint16_t>((5 * ticksPerSecond + 1) / 2);
}

TempoTicks ticksForBeats(const BeatTempo& tempo) {
    TempoTicks result;
    const uint32_t ticksPerMinute = tempo.beatsPerMinute * tempo.rowsPerBeat * tempo.ticksPerRow;
    const uint32_t ticks = ticksPerMinute / secondsPerMinute;
    const std::string asked = std::to_string(tempo.beatsPerMinute) + " bpm at " +
                              std::to_string(tempo.rowsPerBeat) + " rows a beat and " +
                              std::to_string(tempo.ticksPerRow) + " ticks a row";
    if (ticksPerMinute % secondsPerMinute == 0 && ticks >= minTicksPerSecond &&
        ticks <= maxTicksPerSecond) {
        result.ticksPerSecond = ticks;
        return result;
    }
    const double exact = static_cast<double>(ticksPerMinute) / secondsPerMinute;
    if (ticks < minTicksPerSecond || ticks >= maxTicksPerSecond) {
        result.refusal.reason = "a tempo of " + std::to_string(minTicksPerSecond) + ".." +
                                std::to_string(maxTicksPerSecond) + " ticks a second; " + asked +
                                " is " + beatsText(exact) + " ticks a second";
        return result;
    }
    // The player plays whole ticks a second; name the two tempos on either side that it plays.
    const double ticksPerBeat = static_cast<double>(tempo.rowsPerBeat * tempo.ticksPerRow);
    auto beatsAt = [&](uint32_t tickRate) {
        return beatsText(tickRate * static_cast<double>(secondsPerMinute) / ticksPerBeat);
    };
    result.refusal.reason = "a tempo that plays whole ticks a second; " + asked + " is " +
                            beatsText(exact) + " ticks a second, and " + beatsAt(ticks) + " bpm (" +
                            std::to_string(ticks) + " ticks a second) or " + beatsAt(ticks + 1) +
                            " bpm (" + std::to_string(ticks + 1) + ") would be exact";
    return result;
}

}  // namespace authoring
