// Instruments out of a log's writes: a key-on takes the voice it keys, a patch is taken once
// whatever level its carriers are heard at, 4-op pairs and the two halves of one voice are
// told, and what no record holds is counted.
#include "banks/log_patches.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/banks/bank_fixtures.h"

namespace {

using bank_fixtures::Voice;

constexpr uint32_t samples = 44100;

struct Writes {
    banks::PatchCollector collector{samples};
    uint64_t time = 0;

    void operator()(uint16_t reg, uint8_t value) { collector.write(time, reg, value); }
    // A voice's registers on chip channel `channel` (0..8) of `bank`.
    void voice(unsigned bank, unsigned channel, const Voice& v, uint8_t outputs = 0x30) {
        const uint16_t base = bank != 0 ? 0x100 : 0;
        const uint16_t modulator = static_cast<uint16_t>(base + 8 * (channel / 3) + channel % 3);
        const uint16_t groups[5] = {0x20, 0x40, 0x60, 0x80, 0xE0};
        for (size_t g = 0; g < 5; ++g) {
            (*this)(static_cast<uint16_t>(groups[g] + modulator), v.modulator[g]);
            (*this)(static_cast<uint16_t>(groups[g] + modulator + 3), v.carrier[g]);
        }
        (*this)(static_cast<uint16_t>(base + 0xC0 + channel),
                static_cast<uint8_t>(outputs | v.channel));
    }
    void key(unsigned bank, unsigned channel, uint16_t frequency, bool on = true) {
        const uint16_t base = bank != 0 ? 0x100 : 0;
        (*this)(static_cast<uint16_t>(base + 0xA0 + channel),
                static_cast<uint8_t>(frequency & 0xFF));
        (*this)(static_cast<uint16_t>(base + 0xB0 + channel),
                static_cast<uint8_t>((on ? 0x20 : 0) | 4 << 2 | frequency >> 8));
    }
    void opl3() { (*this)(0x105, 1); }
};

Voice withCarrierLevel(Voice v, uint8_t level) {
    v.carrier[1] = static_cast<uint8_t>((v.carrier[1] & 0xC0) | level);
    return v;
}

TEST(LogPatches, AKeyOnTakesItsVoiceOnceWhateverItsCarrierLevel) {
    Writes w;
    w.opl3();
    Voice v = bank_fixtures::sampleVoice(5, false);
    v.channel = 0x04;  // feedback 2, FM
    w.voice(0, 2, withCarrierLevel(v, 20));
    w.key(0, 2, 0x200);
    w.time += 5000;
    w.key(0, 2, 0x200, false);
    w.voice(0, 2, withCarrierLevel(v, 9));  // louder: the volume went up
    w.key(0, 2, 0x180);
    w.time += 5000;
    w.key(0, 2, 0x180, false);
    w.voice(1, 7, withCarrierLevel(v, 30));  // on another channel
    w.key(1, 7, 0x200);
    Voice other = v;
    other.modulator[1] ^= 0x05;  // a modulator's level is the sound itself
    w.time += 5000;
    w.voice(0, 2, other);
    w.key(0, 2, 0x200, false);
    w.key(0, 2, 0x200);
    w.collector.finish();

    const auto& patches = w.collector.patches();
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_EQ(patches[0].notes, 3u);
    EXPECT_EQ(patches[0].channel, 2u);
    EXPECT_EQ(patches[0].firstTime, 0u);
    EXPECT_EQ(patches[0].record.operators[1], v.modulator);
    EXPECT_EQ(patches[0].record.operators[0], withCarrierLevel(v, 9).carrier);  // the loudest
    EXPECT_EQ(patches[0].record.feedback, 2);
    EXPECT_EQ(patches[0].record.algorithm(), 0);
    EXPECT_TRUE(patches[0].dropped.empty());  // the outputs are the player's, not the patch's
    EXPECT_EQ(patches[1].notes, 1u);
    EXPECT_EQ(patches[1].firstTime, 15000u);
    EXPECT_EQ(patches[1].record.operators[1], other.modulator);
}

TEST(LogPatches, FourOpPairsAndTheTwoHalvesOfOneVoiceAreOneInstrument) {
    Writes w;
    w.opl3();
    const Voice a = bank_fixtures::sampleVoice(6, false);
    const Voice b = bank_fixtures::sampleVoice(7, false);
    // A 4-op voice on bank 1's channels 0 and 3; the key of channel 3 is not one.
    w(0x104, 0x08);
    w.voice(1, 0, a);
    w.voice(1, 3, b);
    w.key(1, 0, 0x200);
    w.key(1, 3, 0x200);
    // Two halves keyed a sample apart, 4 F-number steps between them: detune 4.
    w.time += 1000;
    w.voice(0, 1, a);
    w.voice(0, 4, b);
    w.key(0, 1, 0x1FE);
    ++w.time;
    w.key(0, 4, 0x202);
    // Channel 7 of both banks, as the halves of a player's channels 7..9 are.
    w.time += 1000;
    w.voice(0, 7, b);
    w.voice(1, 7, a);
    w.key(1, 7, 0x250);
    w.key(0, 7, 0x250);
    // Too far apart in pitch, or in time, to be one voice.
    w.time += 1000;
    w.voice(0, 2, a);
    w.voice(0, 5, b);
    w.key(0, 2, 0x200);
    w.key(0, 5, 0x220);
    w.time += 1000;
    w.key(0, 2, 0x200, false);
    w.key(0, 5, 0x220, false);
    w.key(0, 2, 0x200);
    w.time += 100;
    w.key(0, 5, 0x200);
    w.collector.finish();

    const auto& patches = w.collector.patches();
    ASSERT_EQ(patches.size(), 5u);
    using Kind = banks::LogPatch::Voice;
    EXPECT_EQ(patches[0].voice, Kind::FourOp);
    EXPECT_EQ(patches[0].channel, 9u);
    EXPECT_EQ(patches[0].otherChannel, 12u);
    EXPECT_EQ(patches[0].notes, 1u);
    EXPECT_EQ(patches[0].record.operators[3], a.modulator);
    EXPECT_EQ(patches[0].record.operators[0], b.carrier);
    EXPECT_EQ(patches[1].voice, Kind::TwoHalves);
    EXPECT_EQ(patches[1].channel, 1u);
    EXPECT_EQ(patches[1].otherChannel, 4u);
    EXPECT_EQ(patches[1].record.detune >> 4, 4);
    EXPECT_EQ(patches[1].record.operators[1], b.modulator);  // the upper channel: the second half
    EXPECT_EQ(patches[1].record.operators[3], a.modulator);
    EXPECT_EQ(patches[2].voice, Kind::TwoHalves);
    EXPECT_EQ(patches[2].channel, 7u);
    EXPECT_EQ(patches[2].otherChannel, 16u);
    EXPECT_EQ(patches[2].record.operators[1], a.modulator);
    EXPECT_EQ(patches[3].voice, Kind::TwoOp);
    EXPECT_EQ(patches[3].notes, 2u);
    EXPECT_EQ(patches[4].voice, Kind::TwoOp);
    EXPECT_EQ(patches[4].notes, 2u);
}

TEST(LogPatches, WhatSoundsIsWhatIsTaken) {
    Writes w;  // an OPL2: no waveforms without waveform selection, four with it
    Voice v = bank_fixtures::sampleVoice(8, false);
    v.modulator[4] = 6;
    v.carrier[4] = 2;
    w.voice(0, 0, v);
    w.key(0, 0, 0x200);
    w.time += 1000;
    w(0x01, 0x20);
    w.key(0, 0, 0x200, false);
    w.key(0, 0, 0x200);
    // Rhythm mode's drums: no record holds them.
    w(0xBD, 0x20);
    w(0xBD, 0x33);
    w(0xBD, 0x20);
    w(0xBD, 0x31);
    w.collector.finish();
    const auto& patches = w.collector.patches();
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_EQ(patches[0].record.operators[1][4], 0);
    EXPECT_EQ(patches[0].record.operators[0][4], 0);
    EXPECT_EQ(patches[1].record.operators[1][4], 2);
    EXPECT_EQ(patches[1].record.operators[0][4], 2);
    EXPECT_EQ(w.collector.rhythmStrikes(), 5u);  // bass drum, cymbal, hi-hat; bass drum, hi-hat
}

TEST(LogPatches, PatchesPastTheLimitAreCountedNotKept) {
    banks::PatchCollector collector(1000, 3);
    for (uint8_t i = 0; i < 5; ++i) {
        collector.write(i * 10u, 0x20, i);
        collector.write(i * 10u, 0xB0, 0x00);
        collector.write(i * 10u, 0xB0, 0x20);
    }
    collector.finish();
    EXPECT_EQ(collector.patches().size(), 3u);
    EXPECT_EQ(collector.notesPastTheLimit(), 2u);
}

}  // namespace
