// Rhythm mode (0x0BD bit 5): channels 6..8 become five drums keyed by 0x0BD bits 4..0, the
// hi-hat and snare drum colored by the noise generator.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/audio_analysis.h"
#include "tests/synth/chip_programming.h"

namespace {

using namespace chip_test;

constexpr uint8_t rhythmOn = 0x20;

struct Drum {
    const char* name;
    uint8_t keyBit;
    unsigned channel;  // the channel and slot of the operator that voices it
    unsigned slot;
};

const Drum drums[] = {
    {"bass drum", 0x10, 6, 1}, {"hi-hat", 0x01, 7, 0},     {"snare drum", 0x08, 7, 1},
    {"tom-tom", 0x04, 8, 0},   {"top cymbal", 0x02, 8, 1},
};

// Channels 6..8 programmed for drums, with only the operators in `audible` (bit
// (channel - 6) x 2 + slot) able to sound, then 0x0BD written. Channel 8 repeats every 128
// samples (F-number 512, block 4).
std::unique_ptr<Opl3Synth> drumKit(unsigned audible, uint8_t keys, uint8_t opl3Outputs = 0x30,
                                   uint8_t mode = rhythmOn) {
    auto synth = std::make_unique<Opl3Synth>();
    enableOpl3(*synth);
    for (unsigned channel = 6; channel <= 8; ++channel) {
        for (unsigned slot = 0; slot < 2; ++slot) {
            const unsigned bit = (channel - 6) * 2 + slot;
            OperatorSetup setup = (audible & (1u << bit)) != 0 ? OperatorSetup{} : silentOperator();
            setup.level = 0x04;
            setOperator(*synth, channel, slot, setup);
        }
        setConnection(*synth, channel, 0, false, opl3Outputs);
    }
    setFrequency(*synth, 6, 400, 3, false);
    setFrequency(*synth, 7, 512, 4, false);
    setFrequency(*synth, 8, 512, 4, false);
    synth->write(0xBD, static_cast<uint8_t>(mode | keys));
    return synth;
}

unsigned operatorBit(unsigned channel, unsigned slot) {
    return 1u << ((channel - 6) * 2 + slot);
}

TEST(Rhythm, BassDrumAndTomTomPlayAtTheirChannelsPitch) {
    struct Case {
        uint8_t keyBit;
        unsigned channel;
        unsigned slot;
        double hz;
    };
    for (const Case& c : {Case{0x10, 6, 1, 400 * 49716.0 / (1 << 17)},
                          Case{0x04, 8, 0, 512 * 49716.0 / (1 << 16)}}) {
        auto synth = drumKit(operatorBit(c.channel, c.slot), c.keyBit);
        const double f = audio_analysis::strongestFrequency(asFloat(render(*synth, 1 << 15).left),
                                                            Opl3Synth::sampleRate);
        EXPECT_NEAR(f, c.hz, 0.2) << "channel " << c.channel;
    }
}

TEST(Rhythm, DrumsFollowTheirChannelsOutputBits) {
    for (const Drum& drum : drums) {
        auto synth = drumKit(operatorBit(drum.channel, drum.slot), drum.keyBit, 0x00);
        setConnection(*synth, drum.channel, 0, false, 0x20);
        const Stereo out = render(*synth, 2048);
        EXPECT_TRUE(allZero(out.left)) << drum.name;
        EXPECT_FALSE(allZero(out.right)) << drum.name;
    }
}

}  // namespace
