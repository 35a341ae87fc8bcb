// The synth as its callers see it: power-on silence, reset, how writes and generate calls
// interleave, register addressing and the two sample formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "synth/opl3_synth.h"
#include "tests/synth/chip_programming.h"

namespace {

using namespace chip_test;

// A few voices across both banks with vibrato, tremolo, feedback and a key-off, so that every
// part of the sample loop runs.
void playBusyPassage(Opl3Synth& synth) {
    enableOpl3(synth);
    synth.write(0xBD, 0xC0);
    OperatorSetup modulator;
    modulator.flags = 0xE2;
    modulator.level = 0x10;
    modulator.attackDecay = 0xA4;
    modulator.sustainRelease = 0x46;
    OperatorSetup carrier;
    carrier.flags = 0x21;
    carrier.attackDecay = 0xC3;
    carrier.sustainRelease = 0x25;
    carrier.waveform = 2;
    for (unsigned channel : {0u, 4u, 10u, 17u}) {
        setOperator(synth, channel, 0, modulator);
        setOperator(synth, channel, 1, carrier);
        setConnection(synth, channel, 5, channel == 10, channel == 4 ? 0x10 : 0x30);
        setFrequency(synth, channel, static_cast<uint16_t>(400 + channel * 20), 4, true);
    }
}

std::vector<int16_t> renderInterleaved(Opl3Synth& synth, size_t frames) {
    std::vector<int16_t> out(frames * 2);
    synth.generate(out.data(), frames);
    return out;
}

TEST(SynthInterface, PowerOnStateIsSilent) {
    auto synth = std::make_unique<Opl3Synth>();
    EXPECT_TRUE(synth->isSilent());
    const Stereo out = render(*synth, 4096);
    EXPECT_TRUE(allZero(out.left));
    EXPECT_TRUE(allZero(out.right));
    EXPECT_EQ(synth->registerValue(0x0B0), 0);
}

// Once every envelope has run out with no key held, the chip is silent but for the -1 of slots
// caught in a negative half-wave.
TEST(SynthInterface, KeyedVoiceIsNotSilentUntilItsReleaseEnds) {
    auto synth = std::make_unique<Opl3Synth>();
    OperatorSetup carrier;
    carrier.sustainRelease = 0x0C;
    playCarrier(*synth, 0, carrier, 512, 4);
    EXPECT_FALSE(synth->isSilent());
    render(*synth, 2000);
    EXPECT_FALSE(synth->isSilent());
    setFrequency(*synth, 0, 512, 4, false);
    render(*synth, 100);
    EXPECT_FALSE(synth->isSilent()) << "a release at rate 12 takes about a thousand samples";
    render(*synth, 2000);
    EXPECT_TRUE(synth->isSilent());
    const Stereo after = render(*synth, 512);
    for (const std::vector<int32_t>* side : {&after.left, &after.right}) {
        EXPECT_TRUE(
            std::all_of(side->begin(), side->end(), [](int32_t v) { return v == 0 || v == -1; }));
        EXPECT_TRUE(std::count(side->begin(), side->end(), -1) > 0) << "the negative half-waves";
    }
}

TEST(SynthInterface, ResetBehavesLikeANewChip) {
    auto fresh = std::make_unique<Opl3Synth>();
    auto used = std::make_unique<Opl3Synth>();
    playBusyPassage(*used);
    render(*used, 7777);
    used->reset();
    EXPECT_TRUE(used->isSilent());
    EXPECT_EQ(used->registerValue(0x105), 0);
    playBusyPassage(*fresh);
    playBusyPassage(*used);
    EXPECT_EQ(renderInterleaved(*fresh, 20000), renderInterleaved(*used, 20000));
}

// Splitting the same writes and frames into different generate calls must not change a sample.
TEST(SynthInterface, OutputDoesNotDependOnHowFramesAreRequested) {
    auto whole = std::make_unique<Opl3Synth>();
    auto pieces = std::make_unique<Opl3Synth>();
    playBusyPassage(*whole);
    playBusyPassage(*pieces);
    const size_t frames = 30011;
    const std::vector<int16_t> expected = renderInterleaved(*whole, frames);
    std::vector<int16_t> got;
    const size_t sizes[] = {1, 7, 63, 64, 65, 1000, 3};
    size_t done = 0;
    for (size_t k = 0; done < frames; ++k) {
        const size_t count = std::min(sizes[k % 7], frames - done);
        const std::vector<int16_t> part = renderInterleaved(*pieces, count);
        got.insert(got.end(), part.begin(), part.end());
        done += count;
    }
    EXPECT_EQ(expected, got);
}

TEST(SynthInterface, WritesTakeEffectAtTheFrameTheyFallBetween) {
    auto synth = std::make_unique<Opl3Synth>();
    enableOpl3(*synth);
    OperatorSetup carrier;
    carrier.waveform = 6;  // square: every sample at full size
    playCarrier(*synth, 0, carrier, 512, 4);
    const Stereo before = render(*synth, 37);
    synth->write(operatorRegister(0x40, 0, 1), 0x20);  // total level 32: 24 dB down
    const Stereo after = render(*synth, 5);
    EXPECT_NEAR(attenuationDb(before.left.back()), 0.0, 0.01);
    EXPECT_NEAR(attenuationDb(after.left.front()), 24.0, 0.1);
}

// A synth copied in the middle of a block (its frames computed ahead and its sums' terms gathered)
// goes on as the original does, each reading its own state, whatever happens to the other.
TEST(SynthInterface, ACopyGoesOnAsTheOriginal) {
    auto original = std::make_unique<Opl3Synth>();
    playBusyPassage(*original);
    renderInterleaved(*original, 3001);
    auto copy = std::make_unique<Opl3Synth>(*original);
    const std::vector<int16_t> expected = renderInterleaved(*original, 5000);
    original->reset();
    renderInterleaved(*original, 700);
    EXPECT_EQ(renderInterleaved(*copy, 5000), expected);
}

TEST(SynthInterface, FloatOutputIsTheSixteenBitOutputOver32768) {
    auto a = std::make_unique<Opl3Synth>();
    auto b = std::make_unique<Opl3Synth>();
    playBusyPassage(*a);
    playBusyPassage(*b);
    const size_t frames = 5000;
    const std::vector<int16_t> fixed = renderInterleaved(*a, frames);
    std::vector<float> floating(frames * 2);
    b->generate(floating.data(), frames);
    bool anyLoud = false;
    for (size_t i = 0; i < fixed.size(); ++i) {
        ASSERT_EQ(floating[i], static_cast<float>(fixed[i]) / 32768.0f) << "at " << i;
        anyLoud = anyLoud || fixed[i] > 1000;
    }
    EXPECT_TRUE(anyLoud);
}

// Silent voices are skipped while the chip's free-running parts (phases, the noise generator,
// the low-frequency oscillators) go on; after a silent stretch a chip must sound exactly as
// one that worked through every sample. Here one chip keeps a drum operator awake (a slow
// attack, released before the comparison) so that nothing is skipped, while the other skips
// everything.
TEST(SynthInterface, SkippingSilenceLeavesNoTrace) {
    auto skipping = std::make_unique<Opl3Synth>();
    auto working = std::make_unique<Opl3Synth>();
    for (Opl3Synth* synth : {skipping.get(), working.get()}) {
        enableOpl3(*synth);
        synth->write(0xBD, 0xE0);  // rhythm mode, deep tremolo and vibrato
        OperatorSetup drum;
        drum.flags = 0xE1;
        drum.sustainRelease = 0x0F;
        for (unsigned channel = 6; channel <= 8; ++channel) {
            setOperator(*synth, channel, 0, drum);
            setOperator(*synth, channel, 1, drum);
            setConnection(*synth, channel, 3, false);
            setFrequency(*synth, channel, static_cast<uint16_t>(300 + 77 * channel), 5, false);
        }
        setOperator(*synth, 0, 0, drum);
        setOperator(*synth, 0, 1, drum);
        setConnection(*synth, 0, 6, false);
        setFrequency(*synth, 0, 555, 4, false);
    }
    OperatorSetup creeping;
    creeping.flags = 0xE1;
    creeping.attackDecay = 0x10;
    creeping.sustainRelease = 0x0F;
    setOperator(*working, 8, 0, creeping);
    working->write(0xBD, 0xE4);  // key the tom-tom
    render(*working, 10007);
    render(*skipping, 10007);
    working->write(0xBD, 0xE0);
    working->write(operatorRegister(0x60, 8, 0), 0xF0);
    render(*working, 600);
    render(*skipping, 600);
    ASSERT_TRUE(working->isSilent());

    for (Opl3Synth* synth : {skipping.get(), working.get()}) {
        synth->write(0xBD, 0xFF);  // every drum
        setFrequency(*synth, 0, 555, 4, true);
    }
    EXPECT_EQ(renderInterleaved(*working, 5000), renderInterleaved(*skipping, 5000));
}

}  // namespace

namespace {

// Bits 9..15 of a register number play no part.
TEST(SynthInterface, RegisterNumbersUseNineBits) {
    auto lowBank = std::make_unique<Opl3Synth>();
    auto aliased = std::make_unique<Opl3Synth>();
    OperatorSetup carrier;
    playCarrier(*lowBank, 0, carrier, 600, 4);
    for (uint16_t reg :
         {uint16_t{0x20}, uint16_t{0x40}, uint16_t{0x60}, uint16_t{0x80}, uint16_t{0xE0},
          uint16_t{0x23}, uint16_t{0x43}, uint16_t{0x63}, uint16_t{0x83}, uint16_t{0xE3},
          uint16_t{0xA0}, uint16_t{0xC0}, uint16_t{0xB0}}) {
        aliased->write(static_cast<uint16_t>(0xFE00 | reg), lowBank->registerValue(reg));
    }
    EXPECT_EQ(aliased->registerValue(0x0B0), 0x32);
    EXPECT_EQ(aliased->registerValue(0x1B0), 0);
    EXPECT_EQ(renderInterleaved(*aliased, 4096), renderInterleaved(*lowBank, 4096));
}

}  // namespace
