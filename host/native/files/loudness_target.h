// Bringing a render to a loudness, as music tools normalise: the gain that takes its integrated
// loudness to a target, held back where the true peak would pass -1 dBTP, so that a lossy
// encoder or a converter downstream does not clip. The loudness is measured on a first play of
// the same frames through the same stage the file gets, so it is exactly the file's.
#ifndef FMTUNE_HOST_NATIVE_FILES_LOUDNESS_TARGET_H
#define FMTUNE_HOST_NATIVE_FILES_LOUDNESS_TARGET_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "outcome/refusal.h"

constexpr double defaultLoudnessTarget = -16.0;  // LUFS, as streaming services play music
constexpr double truePeakCeiling = -1.0;         // dBTP

struct Loudness {
    double integratedLufs = 0;
    double truePeakDb = 0;
};

// In dB; 0 for audio too quiet to measure.
double normalizingGainDb(const Loudness& loudness, double targetLufs);

// Renders a play to its end through `render` (frames at `inputRate` into a buffer, 0 when it is
// over), as it would go into a file at `fileRate`, and measures it.
Refusal measureLoudness(const std::function<size_t(float*, size_t)>& render, uint32_t inputRate,
                        uint32_t fileRate, Loudness& loudness);

// "-17.3 LUFS integrated, true peak -8.9 dBTP".
std::string loudnessSummary(const Loudness& loudness);

// What info says of a play at the synth's rate: its loudness and true peak followed by `whole`
// ("(one pass)"), or by "(first 10:00)" when it runs longer than that. Measuring costs about a
// second for every three minutes of sound; info should answer in seconds.
std::string describeLoudness(const std::function<size_t(float*, size_t)>& render,
                             const std::string& whole);

#endif
