// The envelope generator as heard on a square wave (waveform 6), which puts every sample at the
// operator's full size, so that each output sample reads the envelope directly.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <memory>

#include "tests/synth/chip_programming.h"

namespace {

using namespace chip_test;

// A carrier on channel 0 at F-number 300, block 0, its modulator silent.
std::unique_ptr<Opl3Synth> squareVoice(OperatorSetup carrier) {
    auto synth = std::make_unique<Opl3Synth>();
    enableOpl3(*synth);
    carrier.waveform = 6;
    playCarrier(*synth, 0, carrier, 300, 0);
    return synth;
}

// Index of the first sample at or beyond an attenuation (or at most one, when falling).
size_t firstAtLeast(const std::vector<int32_t>& samples, double db, size_t from = 0) {
    for (size_t i = from; i < samples.size(); ++i) {
        if (attenuationDb(samples[i]) >= db) {
            return i;
        }
    }
    return samples.size();
}

size_t firstFullSample(const std::vector<int32_t>& samples) {
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) == static_cast<int32_t>(fullScale)) {
            return i;
        }
    }
    return samples.size();
}

// Samples taken by a decay (or release) from 6 dB down to 42 dB down: 3/8 of the table's 96 dB,
// and shallow enough that the 13-bit output still resolves the level.
constexpr double fallFraction = 36.0 / 96.0;
double measureFall(const std::vector<int32_t>& samples, size_t from = 0) {
    const size_t start = firstAtLeast(samples, 6.0, from);
    const size_t end = firstAtLeast(samples, 42.0, start);
    EXPECT_LT(end, samples.size()) << "the envelope never reached 42 dB down";
    return static_cast<double>(end - start);
}

// With the sustain bit the level holds at 3 dB x sustain level while the key is down.
TEST(Envelope, SustainedEnvelopeHoldsAtTheSustainLevel) {
    for (uint8_t level : {uint8_t{1}, uint8_t{2}, uint8_t{4}, uint8_t{8}, uint8_t{10}}) {
        OperatorSetup carrier;
        carrier.attackDecay = 0xFC;
        carrier.sustainRelease = static_cast<uint8_t>((level << 4) | 0x0C);
        auto synth = squareVoice(carrier);
        const std::vector<int32_t> out = render(*synth, 30000).left;
        for (size_t i : {size_t{2000}, size_t{15000}, size_t{29999}}) {
            EXPECT_NEAR(attenuationDb(out[i]), 3.0 * level, 0.01 * level + 0.1)
                << "sustain level " << int{level} << " at " << i;
        }
    }
}

// Without the sustain bit the envelope goes on from the sustain level at the release rate.
TEST(Envelope, PercussiveEnvelopeReleasesFromTheSustainLevel) {
    OperatorSetup carrier;
    carrier.flags = 0x01;
    carrier.attackDecay = 0xFF;
    carrier.sustainRelease = 0x2B;  // 6 dB, then release at rate 11
    auto synth = squareVoice(carrier);
    const std::vector<int32_t> out = render(*synth, 6000).left;
    EXPECT_GE(attenuationDb(out[10]), 6.0);
    EXPECT_LT(attenuationDb(out[10]), 6.5);
    OperatorSetup decaying = carrier;
    decaying.flags = 0x21;
    decaying.attackDecay = 0xFB;
    decaying.sustainRelease = 0xF0;
    const double atDecayRate = measureFall(render(*squareVoice(decaying), 6000).left);
    EXPECT_NEAR(measureFall(out), atDecayRate, atDecayRate * 0.02 + 2.0);
}

// A new key-on restarts the attack from wherever the envelope is, not from silence.
TEST(Envelope, RetriggerAttacksFromTheCurrentLevel) {
    OperatorSetup carrier;
    carrier.attackDecay = 0x8F;  // attack rate 8: about 1100 samples from silence
    carrier.sustainRelease = 0x08;
    auto synth = squareVoice(carrier);
    render(*synth, 3000);
    setFrequency(*synth, 0, 300, 0, false);
    const std::vector<int32_t> released = render(*synth, 3000).left;
    ASSERT_GT(attenuationDb(released.back()), 6.0);
    ASSERT_LT(attenuationDb(released.back()), 40.0);
    setFrequency(*synth, 0, 300, 0, true);
    const size_t full = firstFullSample(render(*synth, 2000).left);
    EXPECT_LT(full, 900u);
    EXPECT_GT(full, 100u);
}

// A decay begun at the peak with the sustain level at the top gives way to the sustain phase on
// the very next frame, and this percussive one then falls at the release rate, wherever the
// synth starts computing: here just after the peak (slotState drops what was computed ahead),
// then several frames at once.
TEST(Envelope, ADecayBegunAtThePeakEndsOnTheNextFrameAtTheTopSustainLevel) {
    OperatorSetup carrier;
    carrier.flags = 0x01;           // percussive, multiplier 1
    carrier.attackDecay = 0xF1;     // instant attack, the slowest decay
    carrier.sustainRelease = 0x0F;  // sustain level 0, the fastest release
    auto synth = squareVoice(carrier);
    const unsigned slot = 3;  // channel 0's carrier
    render(*synth, 1);
    ASSERT_EQ(synth->slotState(slot).phase, synth::EgPhase::Attack);
    ASSERT_EQ(synth->slotState(slot).attenuation, 0);
    render(*synth, 8);
    EXPECT_EQ(synth->slotState(slot).phase, synth::EgPhase::Sustain);
    EXPECT_GT(synth->slotState(slot).attenuation, 0);
}

}  // namespace
