// How operators are wired: the two-operator connections, the four four-operator connections of
// 0x104 with the connection bits of both channels, stereo routing from the 0xC0 output bits,
// and self-feedback.
//
// Wiring is read from the sound without looking inside: an operator is made silent by giving it
// attack rate 0, so every subset of a voice's operators can be heard on its own. An operator is
// heard when it sounds alone; two groups are independent when together they sound exactly like
// the sum of each alone; an operator modulates a chain when adding it changes the chain's sound.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <complex>
#include <map>
#include <memory>
#include <vector>

#include "synth/tests/chip_programming.h"
#include "tests/support/audio_analysis.h"

namespace {

using namespace chip_test;

constexpr size_t voiceFrames = 2048;

// Distinct multipliers, so that each operator has a pitch of its own.
constexpr uint8_t voiceMultipliers[4] = {1, 2, 3, 5};

// Operators of the voice on channel 0 (with channel 3 when it has four), numbered 1..4.
struct Wiring {
    const char* name;
    bool fourOperators;
    bool firstConnection;
    bool secondConnection;
    std::vector<std::vector<unsigned>> chains;  // each chain ends in the operator that is heard
};

void PrintTo(const Wiring& w, std::ostream* out) {
    *out << w.name;
}

class VoiceRenderer {
  public:
    explicit VoiceRenderer(const Wiring& wiring) : wiring_(wiring) {}

    // The voice with only the operators in `audible` (bit k-1 for operator k) sounding.
    const std::vector<int32_t>& render(unsigned audible) {
        auto found = cache_.find(audible);
        if (found != cache_.end()) {
            return found->second;
        }
        auto synth = std::make_unique<Opl3Synth>();
        enableOpl3(*synth);
        synth->write(0x104, wiring_.fourOperators ? 0x01 : 0x00);
        const unsigned count = wiring_.fourOperators ? 4 : 2;
        for (unsigned k = 0; k < count; ++k) {
            OperatorSetup setup = (audible & (1u << k)) != 0 ? OperatorSetup{} : silentOperator();
            setup.flags = static_cast<uint8_t>(0x20 | voiceMultipliers[k]);
            setup.level = 0x08;
            setOperator(*synth, k < 2 ? 0 : 3, k % 2, setup);
        }
        setConnection(*synth, 0, 0, wiring_.firstConnection);
        setConnection(*synth, 3, 0, wiring_.secondConnection);
        setFrequency(*synth, 3, 0, 0, false);
        setFrequency(*synth, 0, 500, 4, true);
        return cache_[audible] = chip_test::render(*synth, voiceFrames).left;
    }

  private:
    Wiring wiring_;
    std::map<unsigned, std::vector<int32_t>> cache_;
};

unsigned maskOf(const std::vector<unsigned>& operators) {
    unsigned mask = 0;
    for (unsigned k : operators) {
        mask |= 1u << (k - 1);
    }
    return mask;
}

std::vector<int32_t> sum(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
    std::vector<int32_t> out(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        out[i] = a[i] + b[i];
    }
    return out;
}

const Wiring wirings[] = {
    {"two-operator FM", false, false, false, {{1, 2}}},
    {"two-operator additive", false, true, false, {{1}, {2}}},
    {"four-operator 1-2-3-4", true, false, false, {{1, 2, 3, 4}}},
    {"four-operator 1-2 + 3-4", true, false, true, {{1, 2}, {3, 4}}},
    {"four-operator 1 + 2-3-4", true, true, false, {{1}, {2, 3, 4}}},
    {"four-operator 1 + 2-3 + 4", true, true, true, {{1}, {2, 3}, {4}}},
};

class Connections : public ::testing::TestWithParam<Wiring> {};

TEST_P(Connections, OnlyTheLastOperatorOfEachChainIsHeard) {
    const Wiring& w = GetParam();
    VoiceRenderer voice(w);
    for (const std::vector<unsigned>& chain : w.chains) {
        for (unsigned k : chain) {
            const bool heard = k == chain.back();
            EXPECT_EQ(!allZero(voice.render(maskOf({k}))), heard) << w.name << ", operator " << k;
        }
    }
}

TEST_P(Connections, ChainsSoundIndependently) {
    const Wiring& w = GetParam();
    VoiceRenderer voice(w);
    std::vector<int32_t> separately(voiceFrames, 0);
    unsigned all = 0;
    for (const std::vector<unsigned>& chain : w.chains) {
        separately = sum(separately, voice.render(maskOf(chain)));
        all |= maskOf(chain);
    }
    EXPECT_EQ(voice.render(all), separately) << w.name;
}

// For each tail of a chain, only the operator just before it changes how the tail sounds.
TEST_P(Connections, EachOperatorModulatesOnlyTheNextInItsChain) {
    const Wiring& w = GetParam();
    VoiceRenderer voice(w);
    for (const std::vector<unsigned>& chain : w.chains) {
        for (size_t start = 1; start < chain.size(); ++start) {
            const std::vector<unsigned> tail(chain.begin() + static_cast<long>(start), chain.end());
            const std::vector<int32_t>& alone = voice.render(maskOf(tail));
            for (size_t earlier = 0; earlier < start; ++earlier) {
                const unsigned k = chain[earlier];
                const bool modulates = earlier + 1 == start;
                EXPECT_EQ(voice.render(maskOf(tail) | maskOf({k})) != alone, modulates)
                    << w.name << ", operator " << k << " before operator " << chain[start];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllWirings, Connections, ::testing::ValuesIn(wirings));

// Four-operator pairing needs OPL3 mode: without it channels 0 and 3 stay two ordinary voices.
TEST(FourOperatorPairing, NeedsOpl3Mode) {
    auto synth = std::make_unique<Opl3Synth>();
    synth->write(0x104, 0x01);
    setOperator(*synth, 0, 0, silentOperator());
    setOperator(*synth, 0, 1, OperatorSetup{});
    setConnection(*synth, 0, 0, false);
    setFrequency(*synth, 0, 500, 4, true);
    EXPECT_FALSE(allZero(render(*synth, 512).left)) << "channel 0's carrier is heard";
}

// All four operators take channel 0's frequency and key; channel 3's own are ignored.
TEST(FourOperatorPairing, PlaysAtTheFirstChannelsFrequency) {
    auto synth = std::make_unique<Opl3Synth>();
    enableOpl3(*synth);
    synth->write(0x104, 0x01);
    for (unsigned k = 0; k < 3; ++k) {
        setOperator(*synth, k < 2 ? 0 : 3, k % 2, silentOperator());
    }
    setOperator(*synth, 3, 1, OperatorSetup{});
    setConnection(*synth, 0, 0, false);
    setConnection(*synth, 3, 0, false);
    setFrequency(*synth, 3, 900, 6, false);
    setFrequency(*synth, 0, 577, 4, true);
    const double f = audio_analysis::strongestFrequency(asFloat(render(*synth, 1 << 15).left),
                                                        Opl3Synth::sampleRate);
    EXPECT_NEAR(f, 577 * 49716.0 / (1 << 16), 0.2);
}

// Each 0x104 bit pairs its own channels: 0-3, 1-4, 2-5 and, in the second bank, 9-12, 10-13,
// 11-14. A paired voice's carrier (operator 4) sounds through the first channel's key.
TEST(FourOperatorPairing, EachEnableBitPairsItsChannels) {
    const unsigned firstChannels[6] = {0, 1, 2, 9, 10, 11};
    for (unsigned bit = 0; bit < 6; ++bit) {
        for (bool enabled : {false, true}) {
            auto synth = std::make_unique<Opl3Synth>();
            enableOpl3(*synth);
            synth->write(0x104, static_cast<uint8_t>(enabled ? 1u << bit : 0x3Fu & ~(1u << bit)));
            const unsigned first = firstChannels[bit];
            for (unsigned k = 0; k < 3; ++k) {
                setOperator(*synth, k < 2 ? first : first + 3, k % 2, silentOperator());
            }
            setOperator(*synth, first + 3, 1, OperatorSetup{});
            setConnection(*synth, first, 0, false);
            setConnection(*synth, first + 3, 0, false);
            setFrequency(*synth, first, 577, 4, true);
            EXPECT_EQ(!allZero(render(*synth, 512).left), enabled)
                << "bit " << bit << (enabled ? " set" : " clear");
        }
    }
}

struct RoutingCase {
    bool opl3;
    uint8_t outputBits;
    bool left;
    bool right;
};

// Output A is the left channel, B the right; C and D are not part of the stereo mix. Without
// OPL3 mode every channel goes to both.
TEST(StereoRouting, FollowsTheOutputBits) {
    for (const RoutingCase& c :
         {RoutingCase{true, 0x00, false, false}, RoutingCase{true, 0x10, true, false},
          RoutingCase{true, 0x20, false, true}, RoutingCase{true, 0x30, true, true},
          RoutingCase{true, 0xC0, false, false}, RoutingCase{true, 0xD0, true, false},
          RoutingCase{false, 0x00, true, true}, RoutingCase{false, 0x10, true, true}}) {
        for (unsigned channel : {0u, 8u, 13u}) {
            auto synth = std::make_unique<Opl3Synth>();
            if (c.opl3) {
                enableOpl3(*synth);
            }
            setOperator(*synth, channel, 0, silentOperator());
            setOperator(*synth, channel, 1, OperatorSetup{});
            setConnection(*synth, channel, 0, false, c.outputBits);
            setFrequency(*synth, channel, 577, 4, true);
            const Stereo out = render(*synth, 512);
            EXPECT_EQ(!allZero(out.left), c.left)
                << "channel " << channel << ", 0xC0 bits " << int{c.outputBits};
            EXPECT_EQ(!allZero(out.right), c.right)
                << "channel " << channel << ", 0xC0 bits " << int{c.outputBits};
            if (c.left && c.right) {
                EXPECT_EQ(out.left, out.right);
            }
        }
    }
}

// Share of a periodic signal's power in its fundamental, over whole periods.
double fundamentalShare(const std::vector<int32_t>& samples, size_t period, size_t from) {
    const size_t length = (samples.size() - from) / period * period;
    std::complex<double> bin(0.0, 0.0);
    double power = 0.0;
    for (size_t n = 0; n < length; ++n) {
        const double x = samples[from + n];
        const double angle =
            -2.0 * 3.14159265358979323846 * static_cast<double>(n) / static_cast<double>(period);
        bin += x * std::complex<double>(std::cos(angle), std::sin(angle));
        power += x * x;
    }
    const double fundamental = 2.0 * std::norm(bin) / static_cast<double>(length);
    return fundamental / power;
}

// Feedback feeds an operator's output back into its own phase: the sine gains harmonics with
// each feedback step while its pitch stays put. At the two strongest settings a full-level
// operator turns harsh and noisy (its strongest partial is no longer the fundamental, and at 6
// it no longer repeats), so the pitch is checked up to 5.
TEST(Feedback, MakesTheSineRicherWithoutChangingItsPitch) {
    const size_t period = 128;  // F-number 512, block 4
    const double expectedHz = 49716.0 / period;
    double previousShare = 1.0;
    for (uint8_t feedback = 0; feedback <= 7; ++feedback) {
        auto synth = std::make_unique<Opl3Synth>();
        setOperator(*synth, 0, 0, OperatorSetup{});
        setOperator(*synth, 0, 1, silentOperator());
        setConnection(*synth, 0, feedback, true);
        setFrequency(*synth, 0, 512, 4, true);
        const std::vector<int32_t> out = render(*synth, 1 << 14).left;
        const double share = fundamentalShare(out, period, 1024);
        if (feedback == 0) {
            EXPECT_GT(share, 0.999);
        } else {
            EXPECT_LT(share, previousShare) << "feedback " << int{feedback};
        }
        previousShare = share;
        if (feedback > 5) {
            continue;
        }
        const double f = audio_analysis::strongestFrequency(asFloat(out), Opl3Synth::sampleRate);
        EXPECT_NEAR(f, expectedHz, 0.5) << "feedback " << int{feedback};
        const std::vector<int32_t> oneCycleLater(out.begin() + 1024 + period, out.end());
        const std::vector<int32_t> settled(out.begin() + 1024, out.end() - period);
        EXPECT_EQ(settled, oneCycleLater) << "feedback " << int{feedback};
    }
}

// Feedback belongs to the first operator; the carrier of an FM voice has none.
TEST(Feedback, ActsOnTheFirstOperatorOnly) {
    auto plain = std::make_unique<Opl3Synth>();
    auto fed = std::make_unique<Opl3Synth>();
    for (Opl3Synth* synth : {plain.get(), fed.get()}) {
        setOperator(*synth, 0, 0, silentOperator());
        setOperator(*synth, 0, 1, OperatorSetup{});
        setConnection(*synth, 0, synth == fed.get() ? 7 : 0, false);
        setFrequency(*synth, 0, 512, 4, true);
    }
    EXPECT_EQ(render(*plain, 2048).left, render(*fed, 2048).left);
}

}  // namespace
