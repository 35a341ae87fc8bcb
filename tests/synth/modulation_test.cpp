// The chip's vibrato: 6.1 Hz, 7 or 14 cents with 0x0BD bit 6.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/support/audio_analysis.h"
#include "tests/synth/chip_programming.h"

namespace {

using namespace chip_test;

// Frequency measured over short windows across the vibrato cycle, in cents from the unmodulated
// pitch: the deepest excursions up and down.
struct Excursion {
    double up;
    // The lowest cents value measured, so it is negative when the pitch dips below nominal; the
    // tests compare it with minus the documented depth.
    double down;
    size_t upAt;
};

// Slides a 512-sample window along the render in hops of 128 and takes the strongest frequency in
// each window as the pitch there. A window is a sixteenth of the 8192-sample vibrato cycle, short
// enough for the pitch to move little inside it, yet it still holds 16 periods of the tone.
Excursion vibratoExcursion(uint8_t depthRegister, uint8_t flags) {
    const uint16_t fnum = 512;
    const uint8_t block = 6;
    auto synth = std::make_unique<Opl3Synth>();
    synth->write(0xBD, depthRegister);
    OperatorSetup carrier;
    carrier.flags = flags;
    playCarrier(*synth, 0, carrier, fnum, block);
    const std::vector<float> out = asFloat(render(*synth, 3 * 8192).left);
    // 512 x 49716 / 2^14 is 1553.6 Hz, well inside the 500 to 5000 Hz search range; 14 cents at
    // this pitch is only about 12.6 Hz.
    const double nominal = fnum * 49716.0 / (1 << (20 - block));
    // Starting beyond any real reading makes the first window set both extremes.
    Excursion e{-1e9, 1e9, 0};
    const size_t window = 512;
    for (size_t start = 0; start + window <= out.size(); start += 128) {
        const std::vector<float> part(out.begin() + static_cast<long>(start),
                                      out.begin() + static_cast<long>(start + window));
        const double f =
            audio_analysis::strongestFrequency(part, Opl3Synth::sampleRate, 500.0, 5000.0);
        const double cents = 100.0 * audio_analysis::semitonesBetween(f, nominal);
        if (cents > e.up) {
            e.up = cents;
            e.upAt = start;
        }
        e.down = std::min(e.down, cents);
    }
    return e;
}

TEST(Vibrato, DepthFollowsTheDepthBit) {
    struct Case {
        uint8_t bd;
        double documentedCents;
    };
    // The 2-cent tolerance keeps the depths apart: 5 to 9 cents against 12 to 16. The 0xC0 case
    // shows that bit 7 leaves the vibrato depth alone.
    for (const Case& c : {Case{0x00, 7.0}, Case{0x40, 14.0}, Case{0xC0, 14.0}}) {
        const Excursion e = vibratoExcursion(c.bd, 0x61);
        EXPECT_NEAR(e.up, c.documentedCents, 2.0) << "0x0BD = " << int{c.bd};
        EXPECT_NEAR(e.down, -c.documentedCents, 2.0) << "0x0BD = " << int{c.bd};
    }
}

TEST(Vibrato, OnlyOperatorsWithTheVibratoBitWaver) {
    // Flags 0x21 differ from the 0x61 used above only in bit 6. The deep setting is on, so an
    // operator that wrongly wavered would miss the 1-cent limit by far.
    const Excursion e = vibratoExcursion(0x40, 0x21);
    EXPECT_NEAR(e.up, 0.0, 1.0);
    EXPECT_NEAR(e.down, 0.0, 1.0);
}

// 6.1 Hz: the pitch swings up and down once per 8192 samples.
TEST(Vibrato, RunsAt6Point1Hertz) {
    const uint16_t fnum = 512;
    const uint8_t block = 6;
    auto synth = std::make_unique<Opl3Synth>();
    synth->write(0xBD, 0x40);
    OperatorSetup carrier;
    carrier.flags = 0x61;
    playCarrier(*synth, 0, carrier, fnum, block);
    const std::vector<float> out = asFloat(render(*synth, 4 * 8192).left);
    const double period = 49716.0 / 6.07;
    const size_t window = 512;
    // The bound leaves room for the later window too, which starts 8190 samples on and is 512
    // long.
    for (size_t start = 0; start + window + static_cast<size_t>(period) < out.size();
         start += 1024) {
        auto measure = [&](size_t at) {
            const std::vector<float> part(out.begin() + static_cast<long>(at),
                                          out.begin() + static_cast<long>(at + window));
            return audio_analysis::strongestFrequency(part, Opl3Synth::sampleRate, 500.0, 5000.0);
        };
        const double now = measure(start);
        const double periodLater = measure(start + static_cast<size_t>(period + 0.5));
        EXPECT_NEAR(audio_analysis::semitonesBetween(periodLater, now) * 100.0, 0.0, 1.5)
            << "at " << start;
    }
}

}  // namespace
