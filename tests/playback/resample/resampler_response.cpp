/*
 * Measures a resampler from outside by sending sines through it and taking the power of what comes
 * out. measureResampler reads the band edges from the resampler's own design, then calls
 * resamplerGainDb over a row of frequencies in each band and keeps the extremes. One resampler
 * serves the whole row, since it is cleared before each sine.
 */
#include "tests/playback/resample/resampler_response.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "playback/resample/band_limited_resampler.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr size_t inputFrames = 32768;

}  // namespace

double resamplerGainDb(BandLimitedResampler& resampler, uint32_t inputRate, double frequency) {
    resampler.clear();
    std::vector<float> input(2 * inputFrames);
    for (size_t i = 0; i < inputFrames; ++i) {
        const double phase = 2 * pi * frequency * static_cast<double>(i) / inputRate;
        input[2 * i] = static_cast<float>(std::sin(phase));
        input[2 * i + 1] = static_cast<float>(std::cos(phase));
    }
    // The whole input goes in and is finished before available() is read, so the output buffer has
    // room for the filter's tail.
    resampler.push(input.data(), inputFrames);
    resampler.finish();
    std::vector<float> output(2 * resampler.available());
    const size_t frames = resampler.pull(output.data(), output.size() / 2);
    // Leave out the filter's run-in and run-out at both ends. Left and right are a sine and a
    // cosine, so left^2 + right^2 is the squared amplitude at every frame, whatever the phase.
    const size_t margin = 2 * resampler.design().halfTaps + 64;
    double power = 0;
    size_t counted = 0;
    // Written as a sum because frames - margin is unsigned and would wrap on a short output.
    for (size_t i = margin; i + margin < frames; ++i) {
        power += static_cast<double>(output[2 * i]) * output[2 * i] +
                 static_cast<double>(output[2 * i + 1]) * output[2 * i + 1];
        ++counted;
    }
    // The input's squared amplitude is 1, so the mean power is already the gain. The floor of
    // 1e-30 gives -300 dB where the logarithm of zero would give minus infinity.
    return 10 * std::log10(std::max(power / static_cast<double>(counted), 1e-30));
}

ResamplerFigures measureResampler(uint32_t inputRate, uint32_t outputRate) {
    BandLimitedResampler probe(inputRate, outputRate);
    ResamplerFigures figures;
    figures.passbandHz = probe.design().passbandHz;
    figures.stopbandHz = probe.design().stopbandHz;
    figures.halfTaps = probe.design().halfTaps;
    double lowest = 1e9;
    double highest = -1e9;
    constexpr int passbandPoints = 97;
    // k = 24 gives sqrt(24 / 96) = 0.5, already the middle of the band, and k = 96 gives the edge
    // itself.
    for (int k = 0; k < passbandPoints; ++k) {
        // Denser towards the edge, where a windowed sinc's ripple is largest.
        const double f = 20 + (figures.passbandHz - 20) * std::sqrt(k / (passbandPoints - 1.0));
        const double gain = resamplerGainDb(probe, inputRate, f);
        lowest = std::min(lowest, gain);
        highest = std::max(highest, gain);
    }
    figures.passbandRippleDb = highest - lowest;
    figures.stopbandDb = -1e9;
    const double nyquist = inputRate / 2.0;
    constexpr int stopbandPoints = 61;
    // Dividing by the number of points, not by one less, ends the row one step short of the
    // Nyquist frequency.
    for (int k = 0; k < stopbandPoints; ++k) {
        const double f = figures.stopbandHz + (nyquist - figures.stopbandHz) * k / stopbandPoints;
        figures.stopbandDb = std::max(figures.stopbandDb, resamplerGainDb(probe, inputRate, f));
    }
    return figures;
}
