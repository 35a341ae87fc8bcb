/*
 * Checks how one tick of held effects changes a channel's pitch and volume and what it writes to
 * the chip. The fixture loads a one-line tune; the tests then set channel state by hand, fill an
 * EffectSlot and run applyEffects on it, reading back the channel or the recorded writes. Tone
 * slides take two calls in order: aimSlide turns target and speed into a signed direction, and
 * applyEffects then moves by it. The last test runs whole ticks instead, so that the riff's and
 * the channel's slots act together.
 */
#include <gtest/gtest.h>

#include "tests/support/player_harness.h"
#include "voice/opl3_layout.h"

using namespace test_tune;

namespace {

class Effects : public ::testing::Test {
  protected:
    void SetUp() override {
        Tune tune;
        tune.orders = {0};
        tune.patterns = {{0, Block{{0, {{0}}}}}};
        tune.instruments = {simpleInstrument(1)};
        harness.load(tune);
        harness.clearWrites();
    }
    ChannelState& channel(int c) { return harness.player().channels[c]; }
    // Drops earlier writes first, so harness.writes() afterwards holds only what this one tick
    // produced.
    void apply(int c, EffectSlot& slot) {
        harness.clearWrites();
        harness.player().applyEffects(static_cast<uint8_t>(c), slot);
    }
    PlayerHarness harness;
};

struct PitchCase {
    int octave, frequency, step, wantOctave, wantFrequency;
};

TEST_F(Effects, PitchSlidesKeepTheFrequencyInsideTheOctaveWindow) {
    // The window is 342 to 686 and an octave is worth 344 steps. 680 + 10 = 690 passes the top, so
    // octave 4 becomes 5 at 690 - 344 = 346; 350 - 10 = 340 falls below, giving octave 3 at 340 +
    // 344 = 684. Octaves 7 and 0 have no neighbour to move into, so there the value is held at 686
    // or 342.
    const PitchCase cases[] = {
        {4, 680, 10, 5, 346},  {4, 350, -10, 3, 684},  {7, 680, 10, 7, 686},  {7, 686, 10, 7, 686},
        {0, 350, -10, 0, 342}, {0, 342, -10, 0, 342},  {3, 332, 10, 3, 342},  {3, 696, -10, 3, 686},
        {2, 600, 127, 3, 383}, {2, 400, -128, 1, 616}, {2, 500, 127, 2, 627},
    };
    for (const PitchCase& c : cases) {
        channel(0).octave = static_cast<uint8_t>(c.octave);
        channel(0).frequency = static_cast<uint16_t>(c.frequency);
        EffectSlot slot;
        slot.pitchSlide = static_cast<int8_t>(c.step);
        apply(0, slot);
        EXPECT_EQ(channel(0).octave, c.wantOctave) << c.frequency << " " << c.step;
        EXPECT_EQ(channel(0).frequency, c.wantFrequency) << c.frequency << " " << c.step;
    }
}

TEST_F(Effects, ASlideWritesBothHalvesWithDetuneAndKeepsTheKeyBits) {
    ChannelState& state = channel(0);
    state.octave = 4;
    state.frequency = 497;
    state.detuneUp = 3;
    state.detuneDown = 2;
    // Of this old value only the key bit 0x20 may carry over. The new byte is 0x20 | 0x10 | 0x01 =
    // 0x31, so the stale F-number bit 0x02 has to be gone.
    harness.player().registers[0xB3] = 0x20 | 0x12;  // keyed, old block and F-number bits
    harness.player().registers[0xB0] = 0x20;
    EffectSlot slot;
    slot.pitchSlide = 3;
    apply(0, slot);
    // 500 + 3 = 503 = 0x1F7 on the second half, 500 - 2 = 498 = 0x1F2 on the first.
    EXPECT_EQ(
        harness.writes(),
        (std::vector<Write>{
            {0xA3, 0xF7}, {0xB3, 0x20 | (4 << 2) | 1}, {0xA0, 0xF2}, {0xB0, 0x20 | (4 << 2) | 1}}));
}

TEST_F(Effects, AToneSlideStopsOnItsTargetAcrossAnOctave) {
    ChannelState& state = channel(2);
    state.octave = 4;
    state.frequency = 600;
    EffectSlot& slot = state.effects;
    slot.targetOctave = 5;
    slot.targetFrequency = 400;
    slot.slideSpeed = 50;
    harness.player().aimSlide(2, slot);
    EXPECT_EQ(slot.slideDirection, 50);
    // 650 + 50 = 700 wraps to octave 5 at 700 - 344 = 356. 356 + 50 = 406 would overshoot, so the
    // slide is held at 400, and the fourth tick shows that it stays there.
    const std::pair<int, int> expected[] = {{4, 650}, {5, 356}, {5, 400}, {5, 400}};
    for (const auto& [octave, frequency] : expected) {
        apply(2, slot);
        EXPECT_EQ(state.octave, octave);
        EXPECT_EQ(state.frequency, frequency);
    }
    // Reached and held: the same registers are written again on every tick.
    EXPECT_EQ(harness.writes().size(), 4u);
    EXPECT_EQ(slot.slideDirection, 50);
}

TEST_F(Effects, AToneSlideStepLandingOnTheTargetIsReached) {
    ChannelState& state = channel(1);
    state.octave = 3;
    state.frequency = 500;
    EffectSlot slot;
    slot.targetOctave = 3;
    slot.targetFrequency = 450;
    // Set directly, without aimSlide: 500 - 50 comes out exactly on 450, neither short of the
    // target nor past it.
    slot.slideDirection = -50;
    apply(1, slot);
    EXPECT_EQ(state.frequency, 450);
    EXPECT_EQ(state.octave, 3);
}

TEST_F(Effects, AimingComparesOctavesFirstAndTakesNegativeSpeedsAsTheyAre) {
    struct Case {
        int octave, frequency, targetOctave, targetFrequency, speed, direction;
    };
    // Octave 5 at 350 is above octave 4 at 680, so speed 20 turns into -20 although 350 is the
    // smaller number. Equal pitches give 0. A speed of -56 keeps its sign for a higher and for a
    // lower target alike.
    const Case cases[] = {
        {4, 500, 4, 500, 20, 0},    {4, 500, 4, 600, 20, 20},   {4, 500, 4, 400, 20, -20},
        {5, 350, 4, 680, 20, -20},  {3, 680, 4, 350, 20, 20},   {4, 500, 4, 600, 0, 0},
        {4, 500, 4, 600, -56, -56}, {4, 500, 4, 400, -56, -56},
    };
    for (const Case& c : cases) {
        channel(0).octave = static_cast<uint8_t>(c.octave);
        channel(0).frequency = static_cast<uint16_t>(c.frequency);
        EffectSlot slot;
        slot.targetOctave = static_cast<uint8_t>(c.targetOctave);
        slot.targetFrequency = static_cast<uint16_t>(c.targetFrequency);
        slot.slideSpeed = static_cast<int8_t>(c.speed);
        harness.player().aimSlide(0, slot);
        EXPECT_EQ(slot.slideDirection, c.direction) << c.octave << " " << c.frequency;
    }
}

TEST_F(Effects, ANegativeSpeedTowardAHigherTargetJumpsThere) {
    ChannelState& state = channel(0);
    state.octave = 4;
    state.frequency = 500;
    EffectSlot slot;
    slot.targetOctave = 4;
    slot.targetFrequency = 600;
    slot.slideSpeed = -56;
    harness.player().aimSlide(0, slot);
    // 500 - 56 = 444 already lies below 600, which a downward slide takes as having passed its
    // target, so a single tick sets 600.
    apply(0, slot);
    EXPECT_EQ(state.frequency, 600);
}

TEST_F(Effects, VolumeSlidesStopAtTheLimits) {
    struct Case {
        int volume, slide, after;
    };
    // Volumes above 64 only come from an instrument's stored volume.
    const Case cases[] = {{60, -10, 64}, {64, -10, 64}, {5, 10, 0},     {64, -49, 64},
                          {30, 4, 26},   {30, -4, 34},  {250, -10, 64}, {200, 10, 64}};
    // The slide is subtracted and the result held between 0 and 64: 60 - (-10) = 70 gives 64, 5 -
    // 10 gives 0, and 200 - 10 = 190 also comes down to 64.
    for (const Case& c : cases) {
        channel(3).volume = static_cast<uint8_t>(c.volume);
        EffectSlot slot;
        slot.volumeSlide = static_cast<int8_t>(c.slide);
        apply(3, slot);
        EXPECT_EQ(channel(3).volume, c.after) << c.volume << " " << c.slide;
    }
}

TEST_F(Effects, AVolumeSlideRewritesTheCarrierEveryTickItIsHeld) {
    channel(0).instrument = &harness.player().instruments[0];
    channel(0).volume = 64;
    EffectSlot slot;
    // 64 + 3 is cut back to 64, so the volume never moves here, yet each tick must still produce
    // its one write.
    slot.volumeSlide = -3;
    apply(0, slot);
    EXPECT_EQ(harness.writes().size(), 1u);
    apply(0, slot);
    EXPECT_EQ(harness.writes().size(), 1u);
}

TEST_F(Effects, TheThreeSlotsOfAChannelAddUpWithinATick) {
    // Pitch slides in the channel riff's slot and the channel's own slot, applied in order.
    Tune tune;
    tune.speed = 8;
    tune.orders = {0};
    tune.riffs = {{0, 1, Block{{0, {Entry{0, -1, -1, 1, 5}}}, {1, {Entry{0, -1, -1, 1, 5}}}}}};
    tune.patterns = {
        {0, Block{{0, {Entry{0, note(5, 4), -1, 29, 1}}}, {1, {Entry{0, -1, -1, 2, 2}}}}}};
    harness.load(tune);
    harness.tick();
    // 29 transposes the riff to note 5 and takes the note: nothing keyed, the pitch stays 0 + 5.
    EXPECT_EQ(channel(0).frequency, 342);
    harness.tick(7);
    const uint16_t before = channel(0).frequency;
    const uint8_t octaveBefore = channel(0).octave;
    harness.tick();
    EXPECT_EQ(channel(0).octave, octaveBefore);
    EXPECT_EQ(channel(0).frequency, before + 5 - 2);
}

}  // namespace
