/*
 * Measures loudness by feeding stereo blocks to one libebur128 state that lives as long as the
 * meter. Blocks add up, so a reading covers all that was added before it. When the library cannot
 * make its state, the pointer stays null: adding does nothing and the readings are those of
 * silence.
 */
#include "host/native/files/loudness_meter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

// Defined here so that the header needs no libebur128 types; the destructor is in this file
// because unique_ptr needs the complete type to delete it.
struct LoudnessMeter::State {
    ebur128_state* meter;
};

LoudnessMeter::LoudnessMeter(uint32_t sampleRate)
    : state_(std::make_unique<State>(State{ebur128_init(
          2, sampleRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM)})) {}

LoudnessMeter::~LoudnessMeter() {
    if (state_->meter != nullptr) {
        ebur128_destroy(&state_->meter);
    }
}

void LoudnessMeter::add(const float* interleavedStereo, size_t frames) {
    if (state_->meter != nullptr && frames > 0) {
        ebur128_add_frames_float(state_->meter, interleavedStereo, frames);
    }
}

double LoudnessMeter::integrated() const {
    double lufs = -HUGE_VAL;
    if (state_->meter != nullptr) {
        ebur128_loudness_global(state_->meter, &lufs);
    }
    return lufs;
}

double LoudnessMeter::truePeak() const {
    double peak = 0;
    // The louder channel counts; one that cannot be read is passed over.
    for (unsigned channel = 0; state_->meter != nullptr && channel < 2; ++channel) {
        double channelPeak = 0;
        if (ebur128_true_peak(state_->meter, channel, &channelPeak) == EBUR128_SUCCESS) {
            peak = std::max(peak, channelPeak);
        }
    }
    return peak;
}

double LoudnessMeter::truePeakDb() const {
    const double peak = truePeak();
    // An amplitude of 0.5 gives about -6.0 dB; zero has no logarithm.
    return peak > 0 ? 20 * std::log10(peak) : -HUGE_VAL;
}

std::string loudnessText(double lufs) {
    if (!std::isfinite(lufs)) {
        return "-inf LUFS";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f LUFS", lufs);
    return text;
}

std::string peakText(double dbtp) {
    if (!std::isfinite(dbtp)) {
        return "-inf dBTP";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dBTP", dbtp);
    return text;
}
