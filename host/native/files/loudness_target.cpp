/*
 * Measures a play by pulling it block by block through a SoundStage, then derives a gain or a line
 * of text from the result. Measuring runs `render` until it returns 0, so writing the same sound
 * afterwards takes a fresh play. The description uses the same loop, with a wrapper that ends long
 * plays early.
 */
#include "host/native/files/loudness_target.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/native/files/sound_output.h"

double normalizingGainDb(const Loudness& loudness, double targetLufs) {
    if (!std::isfinite(loudness.integratedLufs)) {
        return 0;
    }
    // At -20 LUFS with a target of -16 the gain would be 4 dB, but a true peak of -3 dBTP leaves
    // room for only 2, so 2 is returned.
    const double gain = targetLufs - loudness.integratedLufs;
    return std::isfinite(loudness.truePeakDb)
               ? std::min(gain, truePeakCeiling - loudness.truePeakDb)
               : gain;
}

Refusal measureLoudness(const std::function<size_t(float*, size_t)>& render, uint32_t inputRate,
                        uint32_t fileRate, Loudness& loudness) {
    constexpr size_t blockFrames = 4096;
    SoundStage stage;
    if (Refusal refusal = stage.open(inputRate, fileRate, 0, true)) {
        return refusal;
    }
    std::vector<float> block(2 * blockFrames);
    std::vector<float> converted;
    for (;;) {
        const size_t frames = render(block.data(), blockFrames);
        // The empty last block goes through as well, since it tells the stage that the play is
        // over; the loop must not end before it.
        if (Refusal refusal = stage.process(block.data(), frames, frames == 0, converted)) {
            return refusal;
        }
        if (frames == 0) {
            break;
        }
    }
    loudness = {stage.loudness().integrated(), stage.loudness().truePeakDb()};
    return {};
}

std::string loudnessSummary(const Loudness& loudness) {
    return loudnessText(loudness.integratedLufs) + " integrated, true peak " +
           peakText(loudness.truePeakDb);
}

std::string describeLoudness(const std::function<size_t(float*, size_t)>& render,
                             const std::string& whole) {
    constexpr uint64_t longest = 600ull * 49716;
    uint64_t frames = 0;
    bool cut = false;
    const auto capped = [&](float* out, size_t wanted) {
        if (frames >= longest) {
            // Asking for one more frame tells a play that ends exactly at the cap from a longer
            // one. That frame is not measured.
            cut = cut || render(out, 1) != 0;
            return size_t{0};
        }
        const size_t made =
            render(out, static_cast<size_t>(std::min<uint64_t>(wanted, longest - frames)));
        frames += made;
        return made;
    };
    Loudness loudness;
    if (Refusal refusal = measureLoudness(capped, 49716, 49716, loudness)) {
        return "unknown: " + refusal.reason;
    }
    return loudnessSummary(loudness) + " " + (cut ? "(first 10:00)" : whole);
}
