// The eight waveforms, drawn at one phase step per sample (F-number 512, block 1: 1024 samples
// per cycle) and compared point by point with the shapes the chip documents.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <memory>

#include "tests/synth/chip_programming.h"

namespace {

using namespace chip_test;

constexpr double pi = 3.14159265358979323846;
constexpr size_t cycle = 1024;

std::vector<int32_t> drawWaveform(uint8_t waveform, bool opl3, uint8_t waveformEnable = 0x00) {
    auto synth = std::make_unique<Opl3Synth>();
    if (opl3) {
        enableOpl3(*synth);
    }
    synth->write(0x01, waveformEnable);
    OperatorSetup carrier;
    carrier.waveform = waveform;
    playCarrier(*synth, 0, carrier, 512, 1);
    return render(*synth, 2 * cycle).left;
}

// Shapes as a function of the position in the cycle, 0..1, scaled to -1..1.
double sine(double x) {
    return std::sin(2.0 * pi * x);
}
double halfSine(double x) {
    return x < 0.5 ? sine(x) : 0.0;
}
double absSine(double x) {
    return std::fabs(sine(x));
}
double pulseSine(double x) {
    return std::fmod(x, 0.5) < 0.25 ? absSine(x) : 0.0;
}
double evenSine(double x) {
    return x < 0.5 ? sine(2.0 * x) : 0.0;
}
double camelSine(double x) {
    return x < 0.5 ? absSine(2.0 * x) : 0.0;
}
double square(double x) {
    return x < 0.5 ? 1.0 : -1.0;
}
// Each half falls (or, negative, rises) exponentially, halving every 1/32 of the cycle.
double derivedSquare(double x) {
    return x < 0.5 ? std::exp2(-x * 32.0) : -std::exp2(-(1.0 - x) * 32.0);
}

struct WaveformCase {
    uint8_t waveform;
    const char* name;
    double (*shape)(double);
};

void PrintTo(const WaveformCase& c, std::ostream* out) {
    *out << c.name;
}

const WaveformCase waveformCases[] = {
    {0, "sine", sine},
    {1, "half sine", halfSine},
    {2, "absolute sine", absSine},
    {3, "pulse sine", pulseSine},
    {4, "even sine", evenSine},
    {5, "camel sine", camelSine},
    {6, "square", square},
    {7, "derived square", derivedSquare},
};

class Waveforms : public ::testing::TestWithParam<WaveformCase> {};

TEST_P(Waveforms, MatchTheirShapeOverTwoCycles) {
    const WaveformCase& c = GetParam();
    const std::vector<int32_t> out = drawWaveform(c.waveform, true);
    // Where within its phase step the chip reads the curve is its own affair, so each sample is
    // held against the curve's range over one step either side; beyond that only the rounding
    // of its tables, 1/256 of 6 dB, is allowed.
    double worst = 0.0;
    size_t worstAt = 0;
    for (size_t n = 0; n < out.size(); ++n) {
        const double x = static_cast<double>(n % cycle) / cycle;
        double low = 1e9;
        double high = -1e9;
        for (int k = -8; k <= 8; ++k) {
            const double at = x + k / (8.0 * cycle);
            const double y = fullScale * c.shape(at - std::floor(at));
            low = std::min(low, y);
            high = std::max(high, y);
        }
        const double error = out[n] < low ? low - out[n] : (out[n] > high ? out[n] - high : 0.0);
        if (error > worst) {
            worst = error;
            worstAt = n;
        }
    }
    EXPECT_LT(worst, 0.004 * fullScale) << c.name << ", worst at sample " << worstAt;
}

INSTANTIATE_TEST_SUITE_P(AllEight, Waveforms, ::testing::ValuesIn(waveformCases));

// In OPL3 mode all eight are there whatever 0x01 says.
TEST(WaveformsInOpl3Mode, IgnoreTheEnableBit) {
    for (uint8_t waveform = 0; waveform < 8; ++waveform) {
        EXPECT_EQ(drawWaveform(waveform, true, 0x20), drawWaveform(waveform, true, 0x00));
    }
}

}  // namespace
