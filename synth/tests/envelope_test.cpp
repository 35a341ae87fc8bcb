// The envelope generator against the chip's rate tables. A square wave (waveform 6) puts every
// sample at the operator's full size, so each output sample reads the envelope directly.
//
// The data sheet's tables give, for rate 1, an attack (0..100%) of 2826.24 ms and a decay
// (0 dB..-96 dB) of 39280.64 ms, halving with each rate step, and shortening to 4/5, 4/6 and 4/7
// for the effective rates between. Its times are for a 50 kHz sample clock; the chip counts
// samples, so here they are taken as 141312 and 1964032 samples.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <memory>

#include "synth/tests/chip_programming.h"

namespace {

using namespace chip_test;

constexpr double attackRateOneSamples = 141312.0;
constexpr double decayRateOneSamples = 1964032.0;

// A rate register and the key scaling around it. The effective rate is 4 x rate plus the
// key-scale offset: block x 2 + F-number bit 9 (bit 8 with note select) with the operator's
// key-scale rate bit, a quarter of that without.
struct RateCase {
    uint8_t rate;
    bool keyScaleRate;
    uint8_t block;
    uint16_t fnum;
    bool noteSelect;
};

void PrintTo(const RateCase& c, std::ostream* out) {
    *out << "rate " << int{c.rate} << (c.keyScaleRate ? " key-scaled" : "") << " block "
         << int{c.block} << " F-number " << c.fnum << (c.noteSelect ? " note select" : "");
}

unsigned effectiveRate(const RateCase& c) {
    const unsigned bit = (c.fnum >> (c.noteSelect ? 8 : 9)) & 1u;
    unsigned offset = c.block * 2u + bit;
    if (!c.keyScaleRate) {
        offset >>= 2;
    }
    return std::min(63u, c.rate * 4u + offset);
}

// Table time for an effective rate, scaled from the rate-1 time.
double tableTime(double rateOne, unsigned effective) {
    const unsigned whole = effective >> 2;
    const unsigned fraction = effective & 3;
    return rateOne / std::pow(2.0, whole - 1.0) * 4.0 / (4.0 + fraction);
}

std::unique_ptr<Opl3Synth> squareVoice(const RateCase& c, OperatorSetup carrier) {
    auto synth = std::make_unique<Opl3Synth>();
    enableOpl3(*synth);
    if (c.noteSelect) {
        synth->write(0x08, 0x40);
    }
    carrier.waveform = 6;
    if (c.keyScaleRate) {
        carrier.flags = static_cast<uint8_t>(carrier.flags | 0x10);
    }
    playCarrier(*synth, 0, carrier, c.fnum, c.block);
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

const RateCase rateCases[] = {
    {12, false, 0, 300, false},  // 48
    {11, false, 1, 300, false},  // 44
    {10, true, 1, 300, false},   // 42
    {9, true, 1, 700, false},    // 39
    {8, true, 0, 700, false},    // 33
    {7, false, 4, 300, false},   // 30
    {6, false, 7, 700, false},   // 27
    {8, true, 5, 300, false},    // 42
    {8, true, 7, 700, false},    // 47
    {13, true, 0, 600, false},   // 53
    {13, false, 6, 600, false},  // 55
    {14, false, 0, 300, false},  // 56
    {15, false, 0, 300, false},  // 60
    {9, true, 0, 0x100, false},  // 36: bit 9 clear
    {9, true, 0, 0x100, true},   // 37: note select reads bit 8
};

class EnvelopeRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(EnvelopeRates, AttackTimeFollowsTheAttackTable) {
    const RateCase& c = GetParam();
    const unsigned effective = effectiveRate(c);
    OperatorSetup carrier;
    carrier.attackDecay = static_cast<uint8_t>(c.rate << 4);
    auto synth = squareVoice(c, carrier);
    // Rates 60..63 are the table's 0 ms: full level on the first sample.
    const double expected = effective >= 60 ? 0.0 : tableTime(attackRateOneSamples, effective);
    const std::vector<int32_t> out = render(*synth, static_cast<size_t>(expected * 1.2) + 64).left;
    const double measured = static_cast<double>(firstFullSample(out));
    const double tolerance = expected > 0.0 ? expected * 0.04 + 2.0 : 0.0;
    EXPECT_NEAR(measured, expected, tolerance) << "effective rate " << effective;
}

TEST_P(EnvelopeRates, DecayTimeFollowsTheDecayTable) {
    const RateCase& c = GetParam();
    const unsigned effective = effectiveRate(c);
    OperatorSetup carrier;
    carrier.attackDecay = static_cast<uint8_t>(0xF0 | c.rate);
    carrier.sustainRelease = 0xF0;
    auto synth = squareVoice(c, carrier);
    const double expected = tableTime(decayRateOneSamples, effective) * fallFraction;
    const double measured =
        measureFall(render(*synth, static_cast<size_t>(expected * 1.3) + 64).left);
    // The chip steps 0.1875 dB at a time; the table's 96 dB figure is about 7% shorter than
    // 512 such steps, so the absolute check is loose. The rate structure is checked tightly
    // below against a reference rate.
    EXPECT_NEAR(measured, expected, expected * 0.09 + 2.0) << "effective rate " << effective;
}

TEST_P(EnvelopeRates, DecayTimeScalesLikeTheTableFromRate12) {
    const RateCase& c = GetParam();
    const unsigned effective = effectiveRate(c);
    OperatorSetup carrier;
    carrier.attackDecay = static_cast<uint8_t>(0xF0 | c.rate);
    carrier.sustainRelease = 0xF0;
    auto synth = squareVoice(c, carrier);
    const double ratio =
        tableTime(decayRateOneSamples, effective) / tableTime(decayRateOneSamples, 48);
    OperatorSetup atRate12 = carrier;
    atRate12.attackDecay = 0xFC;
    const double reference = measureFall(render(*squareVoice(rateCases[0], atRate12), 2048).left);
    const double measured =
        measureFall(render(*synth, static_cast<size_t>(reference * ratio * 1.3) + 64).left);
    EXPECT_NEAR(measured / reference, ratio, ratio * 0.02 + 2.0 / reference)
        << "effective rate " << effective;
}

INSTANTIATE_TEST_SUITE_P(Table, EnvelopeRates, ::testing::ValuesIn(rateCases));

TEST(Envelope, AttackRate0NeverRises) {
    auto never = squareVoice(rateCases[0], silentOperator());
    EXPECT_TRUE(allZero(render(*never, 20000).left));
    EXPECT_TRUE(never->isSilent());
}

// With the sustain bit the level holds at 3 dB x sustain level while the key is down.
TEST(Envelope, SustainedEnvelopeHoldsAtTheSustainLevel) {
    for (uint8_t level : {uint8_t{1}, uint8_t{2}, uint8_t{4}, uint8_t{8}, uint8_t{10}}) {
        OperatorSetup carrier;
        carrier.attackDecay = 0xFC;
        carrier.sustainRelease = static_cast<uint8_t>((level << 4) | 0x0C);
        auto synth = squareVoice(rateCases[0], carrier);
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
    auto synth = squareVoice(rateCases[0], carrier);
    const std::vector<int32_t> out = render(*synth, 6000).left;
    EXPECT_GE(attenuationDb(out[10]), 6.0);
    EXPECT_LT(attenuationDb(out[10]), 6.5);
    OperatorSetup decaying = carrier;
    decaying.flags = 0x21;
    decaying.attackDecay = 0xFB;
    decaying.sustainRelease = 0xF0;
    const double atDecayRate = measureFall(render(*squareVoice(rateCases[0], decaying), 6000).left);
    EXPECT_NEAR(measureFall(out), atDecayRate, atDecayRate * 0.02 + 2.0);
}

// A key-off releases at the release rate whatever the stage, down to silence.
TEST(Envelope, KeyOffReleasesAtTheReleaseRate) {
    for (uint8_t rate : {uint8_t{8}, uint8_t{11}, uint8_t{13}}) {
        OperatorSetup carrier;
        carrier.sustainRelease = rate;
        auto synth = squareVoice(rateCases[0], carrier);
        render(*synth, 300);
        setFrequency(*synth, 0, 300, 0, false);
        const double expected = tableTime(decayRateOneSamples, rate * 4u) * fallFraction;
        const std::vector<int32_t> out = render(*synth, static_cast<size_t>(expected * 4.0)).left;
        EXPECT_NEAR(measureFall(out), expected, expected * 0.09 + 2.0)
            << "release rate " << int{rate};
        EXPECT_TRUE(synth->isSilent());
        EXPECT_TRUE(allZero(render(*synth, 1000).left));
    }
}

TEST(Envelope, ReleaseRate0HoldsAfterKeyOff) {
    OperatorSetup carrier;
    carrier.sustainRelease = 0x00;
    auto synth = squareVoice(rateCases[0], carrier);
    render(*synth, 300);
    setFrequency(*synth, 0, 300, 0, false);
    const std::vector<int32_t> out = render(*synth, 20000).left;
    EXPECT_NEAR(attenuationDb(out.back()), 0.0, 1e-9);
    EXPECT_FALSE(synth->isSilent());
}

// A new key-on restarts the attack from wherever the envelope is, not from silence.
TEST(Envelope, RetriggerAttacksFromTheCurrentLevel) {
    OperatorSetup carrier;
    carrier.attackDecay = 0x8F;  // attack rate 8: about 1100 samples from silence
    carrier.sustainRelease = 0x08;
    auto synth = squareVoice(rateCases[0], carrier);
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

}  // namespace
