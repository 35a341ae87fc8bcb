#include "playback/resample/band_limited_resampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr double pi = 3.14159265358979323846;
// The stop band is the output's Nyquist frequency when converting down, so nothing above it can
// fold back into the audible range; 110 dB keeps aliases below the 16-bit noise floor.
constexpr double attenuationDb = 110.0;
constexpr double audibleLimitHz = 20000.0;

double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    const double quarterSquare = x * x / 4.0;
    for (int k = 1; k < 64; ++k) {
        term *= quarterSquare / (static_cast<double>(k) * static_cast<double>(k));
        sum += term;
        if (term < sum * 1e-17) {
            break;
        }
    }
    return sum;
}

}  // namespace

BandLimitedResampler::BandLimitedResampler(uint32_t inputRate, uint32_t outputRate) {
    const uint32_t common = std::gcd(inputRate, outputRate);
    design_.phases = outputRate / common;
    design_.step = inputRate / common;
    if (!passesThrough()) {
        makeFilter(inputRate, outputRate);
    }
    clear();
}

void BandLimitedResampler::makeFilter(uint32_t inputRate, uint32_t outputRate) {
    const double nyquist = std::min(inputRate, outputRate) / 2.0;
    design_.stopbandHz = nyquist;
    design_.passbandHz = std::min(audibleLimitHz, 0.95 * nyquist);
    design_.attenuationDb = attenuationDb;
    // Kaiser's estimates of the window's shape and length for this attenuation and transition.
    const double beta = 0.1102 * (attenuationDb - 8.7);
    const double transition = 2 * pi * (design_.stopbandHz - design_.passbandHz) / inputRate;
    const double length = (attenuationDb - 7.95) / (2.285 * transition) + 1;
    design_.halfTaps = static_cast<unsigned>(std::ceil(length / 2));

    const unsigned taps = 2 * design_.halfTaps;
    const double cutoff = (design_.passbandHz + design_.stopbandHz) / 2 / inputRate;
    const double windowNorm = besselI0(beta);
    coefficients_.assign(static_cast<size_t>(design_.phases) * taps, 0.0f);
    std::vector<double> row(taps);
    for (uint32_t p = 0; p < design_.phases; ++p) {
        double sum = 0;
        for (unsigned m = 0; m < taps; ++m) {
            // Distance in input frames from input frame (position - halfTaps + 1 + m) to the
            // output frame's time (position + p / phases).
            const double t = static_cast<double>(p) / design_.phases + design_.halfTaps - 1.0 - m;
            const double x = 2 * cutoff * t;
            const double sinc = x == 0 ? 1.0 : std::sin(pi * x) / (pi * x);
            const double r = t / design_.halfTaps;
            const double window =
                r * r < 1 ? besselI0(beta * std::sqrt(1 - r * r)) / windowNorm : 0;
            row[m] = 2 * cutoff * sinc * window;
            sum += row[m];
        }
        // Each phase on its own passes DC at exactly unit gain, so a constant stays constant.
        for (unsigned m = 0; m < taps; ++m) {
            coefficients_[static_cast<size_t>(p) * taps + m] = static_cast<float>(row[m] / sum);
        }
    }
}

void BandLimitedResampler::clear() {
    input_.clear();
    consumed_ = 0;
    position_ = 0;
    phase_ = 0;
    produced_ = 0;
    pushed_ = 0;
    finished_ = false;
    outputLimit_ = 0;
    // The first outputs look back past the start of the input: that is silence.
    const int64_t history = passesThrough() ? 0 : static_cast<int64_t>(design_.halfTaps) - 1;
    input_.assign(static_cast<size_t>(2 * history), 0.0f);
    base_ = -history;
}

uint64_t BandLimitedResampler::outputFrames(uint64_t inputFrames, uint32_t inputRate,
                                            uint32_t outputRate) {
    const uint32_t common = std::gcd(inputRate, outputRate);
    const uint64_t phases = outputRate / common;
    const uint64_t step = inputRate / common;
    return (inputFrames * phases + step - 1) / step;
}

void BandLimitedResampler::push(const float* interleavedStereo, size_t frames) {
    if (finished_) {
        return;
    }
    compact();
    input_.insert(input_.end(), interleavedStereo, interleavedStereo + 2 * frames);
    pushed_ += frames;
}

void BandLimitedResampler::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    outputLimit_ = outputFrames(pushed_, design_.step, design_.phases);
    input_.insert(input_.end(), 2 * static_cast<size_t>(design_.halfTaps), 0.0f);
}

size_t BandLimitedResampler::available() const {
    // Output k from now stands at input frame position_ + floor((phase_ + k step) / phases) and
    // reads up to halfTaps frames past it; count the k for which that frame is held.
    const int64_t lookahead = passesThrough() ? 0 : static_cast<int64_t>(design_.halfTaps);
    const int64_t reach = base_ + static_cast<int64_t>(input_.size() / 2) - lookahead - position_;
    const int64_t span = reach * static_cast<int64_t>(design_.phases) - phase_;
    uint64_t count = span > 0 ? static_cast<uint64_t>((span + design_.step - 1) / design_.step) : 0;
    if (finished_) {
        count = std::min(count, outputLimit_ - produced_);
    }
    return static_cast<size_t>(count);
}

size_t BandLimitedResampler::pull(float* interleavedStereo, size_t frames) {
    const int64_t held = base_ + static_cast<int64_t>(input_.size() / 2);
    const unsigned taps = 2 * design_.halfTaps;
    const int64_t lookahead = passesThrough() ? 0 : static_cast<int64_t>(design_.halfTaps);
    size_t done = 0;
    while (done < frames && position_ + lookahead < held) {
        if (finished_ && produced_ >= outputLimit_) {
            break;
        }
        float* out = interleavedStereo + 2 * done;
        if (passesThrough()) {
            const float* in = input_.data() + 2 * (position_ - base_);
            out[0] = in[0];
            out[1] = in[1];
        } else {
            const float* in = input_.data() + 2 * (position_ - base_ - design_.halfTaps + 1);
            const float* c = coefficients_.data() + static_cast<size_t>(phase_) * taps;
            float left = 0;
            float right = 0;
            for (unsigned m = 0; m < taps; ++m) {
                left += c[m] * in[2 * m];
                right += c[m] * in[2 * m + 1];
            }
            out[0] = left;
            out[1] = right;
        }
        ++done;
        ++produced_;
        phase_ += design_.step;
        position_ += phase_ / design_.phases;
        phase_ %= design_.phases;
    }
    const int64_t firstNeeded = position_ - (passesThrough() ? 0 : design_.halfTaps - 1);
    consumed_ = static_cast<size_t>(std::max<int64_t>(0, firstNeeded - base_));
    return done;
}

// Drops the frames no output will look at again, once they are a good share of the buffer, so
// that the buffer neither grows nor shifts on every push.
void BandLimitedResampler::compact() {
    if (consumed_ < 4096 || 2 * consumed_ < input_.size() / 2) {
        return;
    }
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(2 * consumed_));
    base_ += static_cast<int64_t>(consumed_);
    consumed_ = 0;
}
