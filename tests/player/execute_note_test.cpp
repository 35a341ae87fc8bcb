/*
 * Drives the player's executeNote() directly with hand-picked note, instrument and command values,
 * and checks what it leaves in the channel state and which chip registers it writes. The fixture
 * loads one small tune, so slots and riffs come from the real loader, and empties the write log
 * before each executed entry. The source argument matters as much as the command: the same command
 * can act on the channel, on one of its two riffs, or not at all. State carries over between calls
 * within a test, and several tests rely on an earlier call to set up the next.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>

#include "tests/support/player_harness.h"
#include "voice/opl3_layout.h"

using namespace test_tune;

namespace {

// Instruments: 1 plain, 2 with a riff (speed 2), 3 without a chip voice, 4 four-operator.
// Channel riffs: 2 of channel 3 (a single volume entry), 1 of channel 1 (restarts itself).
class ExecuteNote : public ::testing::Test {
  protected:
    // Instrument numbers start at 1 and slots at 0, so instrument 3, the one without a voice, is
    // found at instruments[2]. Clearing the log last keeps writes made while loading out of the
    // tests.
    void SetUp() override {
        Tune tune;
        tune.orders = {0};
        tune.patterns = {{0, Block{{0, {{0}}}}}};
        Instrument withRiff = simpleInstrument(2);
        withRiff.riffSpeed = 2;
        withRiff.hasRiff = true;
        withRiff.riff = Block{{0, {Entry{1, note(3, 3), -1, 12, 20}}}, {1, {Entry{1, note(5, 3)}}}};
        Instrument noVoice;
        noVoice.number = 3;
        noVoice.algorithm = 7;
        tune.instruments = {simpleInstrument(1), withRiff, noVoice, simpleInstrument(4, 2)};
        tune.riffs = {{2, 3, Block{{0, {Entry{0, -1, -1, 12, 33}}}}},
                      {1, 1, Block{{0, {Entry{0, -1, -1, 27, 11}}}}}};
        harness.load(tune);
        harness.clearWrites();
    }
    TunePlayer& player() { return harness.player(); }
    ChannelState& channel(int c) { return player().channels[c]; }
    // Clears the log first, so harness.writes() afterwards holds the writes of the latest call
    // alone, including those of riff lines it played at once.
    void execute(uint8_t c, int8_t note, int8_t octave, uint8_t instrument, uint8_t command,
                 uint8_t parameter, NoteSource source = NoteSource::Pattern,
                 uint8_t operatorIndex = 0) {
        harness.clearWrites();
        player().executeNote(c, note, octave, instrument, command, parameter, source,
                             operatorIndex);
    }
    // Reads the player's own copy of the registers, not the log, so it still answers after the log
    // was cleared. Bit 0x20 of a 0xB0 register is the chip's key-on bit.
    bool keyed(int c) { return (player().registers[0xB0 + secondHalfOffset[c]] & 0x20) != 0; }
    PlayerHarness harness;
};

TEST_F(ExecuteNote, AnInstrumentWithoutANoteProgramsAndArmsARetrigger) {
    execute(2, 0, 0, 1, 0, 0);
    EXPECT_EQ(channel(2).instrument, &player().instruments[0]);
    EXPECT_EQ(channel(2).keyFlags, keyOnPending | keyOffPending);
    EXPECT_EQ(harness.writes().size(), 23u);
    EXPECT_TRUE(writesTo(harness.writes(), 0xB5).empty());
    // The note comes without an instrument, so it sounds with the one programmed before and uses
    // up both pending flags. Notes count from 1 and the table from 0: note 5 is
    // noteFrequencies[4].
    execute(2, 5, 4, 0, 0, 0);
    EXPECT_TRUE(keyed(2));
    EXPECT_EQ(channel(2).keyFlags, keyedOn);
    EXPECT_EQ(channel(2).frequency, noteFrequencies[4]);
    EXPECT_EQ(channel(2).octave, 4);
}

TEST_F(ExecuteNote, ToneSlideActsAloneAndKeepsTargetAndSpeedWhenNotGiven) {
    channel(0).instrument = &player().instruments[0];
    channel(0).frequency = 400;
    channel(0).octave = 4;
    // Instrument 2 is named here but must not be taken, and its riff must not start: the entry
    // only aims the slide. The target lies above the present frequency of 400 in the same octave,
    // so the direction is +20.
    execute(0, 7, 4, 2, 3, 20);
    EXPECT_EQ(channel(0).instrument, &player().instruments[0]);
    EXPECT_TRUE(harness.writes().empty());
    EXPECT_EQ(channel(0).effects.targetFrequency, noteFrequencies[6]);
    EXPECT_EQ(channel(0).effects.targetOctave, 4);
    EXPECT_EQ(channel(0).effects.slideSpeed, 20);
    EXPECT_EQ(channel(0).effects.slideDirection, 20);
    // No note and no speed: the old target and speed, aimed again from the present pitch.
    channel(0).octave = 5;
    // Parameter 0 keeps speed 20. The channel now stands in octave 5, above the target in octave
    // 4, so the kept speed gets a minus sign.
    execute(0, 0, 0, 0, 3, 0);
    EXPECT_EQ(channel(0).effects.targetFrequency, noteFrequencies[6]);
    EXPECT_EQ(channel(0).effects.slideSpeed, 20);
    EXPECT_EQ(channel(0).effects.slideDirection, -20);
}

TEST_F(ExecuteNote, AnInstrumentWithoutVoiceStopsTheEntryAndLaterNotes) {
    execute(1, 0, 0, 1, 0, 0);
    // The slot is taken over even though it has no voice, and it is this slot that silences the
    // later entries. Volume 64 is what instrument 1 left.
    execute(1, 5, 4, 3, 12, 40);
    EXPECT_EQ(channel(1).instrument, &player().instruments[2]);
    EXPECT_TRUE(harness.writes().empty());
    EXPECT_EQ(channel(1).volume, 64);  // the volume command was not carried out
    execute(1, 15, 4, 0, 0, 0);
    EXPECT_TRUE(harness.writes().empty());
    EXPECT_EQ(channel(1).keyFlags & keyOffPending, keyOffPending);
}

TEST_F(ExecuteNote, AnInstrumentRiffStartsTransposedAndPlaysItsFirstLineAtOnce) {
    execute(4, 5, 4, 2, 0, 0);
    const RiffState& riff = channel(4).instrumentRiff;
    EXPECT_EQ(riff.transposeNote, 5);
    EXPECT_EQ(riff.transposeOctave, 4);
    EXPECT_EQ(riff.countdown, 2);
    EXPECT_EQ(riff.line, 1);
    EXPECT_EQ(channel(4).volume, 20);  // line 0 set the volume
    // Line 0's note 3 in octave 3 moves up an octave (4 - 3), then down 7 semitones (5 - 12),
    // borrowing the octave back: note 8 in octave 3.
    EXPECT_EQ(channel(4).frequency, noteFrequencies[7]);
    EXPECT_EQ(channel(4).octave, 3);
    EXPECT_EQ(player().nesting, 0);
}

TEST_F(ExecuteNote, AnInstrumentRiffStartedWithoutANoteIsNotTransposed) {
    execute(4, 0, 0, 2, 0, 0);
    EXPECT_EQ(channel(4).instrumentRiff.transposeNote, 12);
    EXPECT_EQ(channel(4).instrumentRiff.transposeOctave, 3);
    EXPECT_EQ(channel(4).frequency, noteFrequencies[2]);
    EXPECT_EQ(channel(4).octave, 3);
}

TEST_F(ExecuteNote, AnInstrumentRiffThatNamesItsOwnInstrumentGoesOn) {
    execute(4, 0, 0, 2, 0, 0);
    RiffState& riff = channel(4).instrumentRiff;
    // A copy, since riff is a reference and would show the state after the call.
    const RiffState before = riff;
    riff.effects.pitchSlide = 9;
    execute(4, 6, 2, 2, 0, 0, NoteSource::InstrumentRiff, 1);
    EXPECT_EQ(riff.position, before.position);
    EXPECT_EQ(riff.line, before.line);
    EXPECT_EQ(riff.countdown, before.countdown);
    EXPECT_EQ(riff.effects.pitchSlide, 0);
    // Programmed again (23 writes), then the note keyed directly, retriggered.
    EXPECT_EQ(channel(4).frequency, noteFrequencies[5]);
    EXPECT_EQ(channel(4).octave, 2);
    EXPECT_EQ(channel(4).keyFlags, keyedOn);
}

TEST_F(ExecuteNote, ChannelRiffCommandsStartStopAndTranspose) {
    channel(5).instrument = &player().instruments[0];
    // The decimal digits of the parameter name the riff: 23 is riff 2 of channel 3, stored at
    // riffs[2][2] because channels count from 0 there. It plays on channel 5 all the same, at the
    // player's speed.
    execute(5, 0, 0, 0, 27, 23);
    EXPECT_EQ(channel(5).channelRiff.start, player().riffs[2][2]);
    EXPECT_EQ(channel(5).volume, 33);  // its line 0 played at once, on channel 5
    EXPECT_EQ(channel(5).channelRiff.countdown, player().speed);

    // A units digit of 0 names no channel, so 0, 10 and 90 stop the riff whatever the tens digit
    // is. Stopping clears the countdown, position and effects but leaves start pointing at the old
    // riff.
    for (const uint8_t parameter : std::initializer_list<uint8_t>{0, 10, 90}) {
        channel(5).channelRiff.effects.volumeSlide = 3;
        channel(5).channelRiff.countdown = 4;
        execute(5, 0, 0, 0, 27, parameter);
        EXPECT_EQ(channel(5).channelRiff.countdown, 0) << int(parameter);
        EXPECT_EQ(channel(5).channelRiff.position, nullptr);
        EXPECT_EQ(channel(5).channelRiff.effects.volumeSlide, 0);
        EXPECT_EQ(channel(5).channelRiff.start, player().riffs[2][2]);
    }

    // 27 with a note: untransposed, and the note is keyed too.
    execute(5, 5, 4, 0, 27, 23);
    EXPECT_EQ(channel(5).channelRiff.transposeNote, 12);
    EXPECT_EQ(channel(5).frequency, noteFrequencies[4]);
    // 29 with a note: transposed, and the note is not keyed.
    channel(5).frequency = 0;
    // The zero put into the frequency just before survives only if command 29 uses the note for
    // the transposition and nothing else.
    execute(5, 5, 4, 0, 29, 23);
    EXPECT_EQ(channel(5).channelRiff.transposeNote, 5);
    EXPECT_EQ(channel(5).channelRiff.transposeOctave, 4);
    EXPECT_EQ(channel(5).frequency, 0);
}

TEST_F(ExecuteNote, ChannelRiffParametersFrom100NameNoRiffAndStopIt) {
    execute(5, 0, 0, 0, 27, 23);
    // Without a running riff the zero countdown checked below would prove nothing.
    ASSERT_NE(channel(5).channelRiff.countdown, 0);
    // Split into digits as 23 is, 123 would give 12 and 3; from 100 on the parameter counts as no
    // riff, which stops the running one.
    execute(5, 0, 0, 0, 29, 123);
    EXPECT_EQ(channel(5).channelRiff.countdown, 0);
    EXPECT_EQ(channel(5).channelRiff.position, nullptr);
}

TEST_F(ExecuteNote, ARiffThatStartsItselfNestsEightDeepAndUnwinds) {
    // Riff 1 of channel 1 starts riff 1 of channel 1 on its line 0: each start plays line 0
    // at once, until the ninth nested execution is refused.
    channel(6).channelRiff.startCount = 0;
    execute(6, 0, 0, 0, 27, 11);
    EXPECT_EQ(channel(6).channelRiff.startCount, 8);
    EXPECT_EQ(player().nesting, 0);
    // The innermost start's line step left the riff after its line 0.
    EXPECT_EQ(channel(6).channelRiff.line, 1);
    EXPECT_EQ(channel(6).channelRiff.position, nullptr);
    EXPECT_EQ(channel(6).channelRiff.countdown, player().speed);
}

TEST_F(ExecuteNote, InstrumentBytesAbove127NameNoInstrumentButTheRestActs) {
    channel(3).instrument = &player().instruments[0];
    execute(3, 5, 4, 200, 12, 30);
    EXPECT_EQ(channel(3).instrument, &player().instruments[0]);
    EXPECT_EQ(channel(3).volume, 30);
    EXPECT_EQ(channel(3).frequency, noteFrequencies[4]);
}

TEST_F(ExecuteNote, KeyOffSetsThePendingFlagAndReleases) {
    execute(0, 1, 4, 1, 0, 0);
    ASSERT_TRUE(keyed(0));
    // Note 15 is key off; the octave plays no part here. The two writes counted below are those of
    // the key off alone.
    execute(0, 15, 0, 0, 0, 0);
    EXPECT_FALSE(keyed(0));
    EXPECT_EQ(harness.writes().size(), 2u);
}

// One command with the steps it should store. Both slides are checked, so a command that also
// disturbed the other one would fail.
struct SlideCase {
    uint8_t command;
    uint8_t parameter;
    int pitchSlide;
    int volumeSlide;
};

// Printed as bytes a case would show its padding, different in each build.
void PrintTo(const SlideCase& c, std::ostream* out) {
    *out << "command " << int(c.command) << " parameter " << int(c.parameter);
}

// ExecuteNote is already a test class, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class SlideCommands : public ExecuteNote, public ::testing::WithParamInterface<SlideCase> {};

TEST_P(SlideCommands, StoreTheirStepInTheSourcesSlot) {
    const SlideCase& c = GetParam();
    for (NoteSource source :
         {NoteSource::Pattern, NoteSource::ChannelRiff, NoteSource::InstrumentRiff}) {
        // The three sources run on the same player, each checked in its own slot: the channel's
        // for a pattern, the riff state's for either riff.
        execute(0, 0, 0, 0, c.command, c.parameter, source);
        const EffectSlot& slot = source == NoteSource::Pattern ? channel(0).effects
                                 : source == NoteSource::ChannelRiff
                                     ? channel(0).channelRiff.effects
                                     : channel(0).instrumentRiff.effects;
        EXPECT_EQ(slot.pitchSlide, c.pitchSlide);
        EXPECT_EQ(slot.volumeSlide, c.volumeSlide);
    }
}

// Parameters are read as signed bytes, so 200 is -56. Command 1 stores that value and command 2
// its negative, where -128 wraps back to itself. Command 10 stores values below 50 as they are and
// turns the rest into 50 minus the value: 60 gives -10, while 200, being -56, stays -56.
INSTANTIATE_TEST_SUITE_P(Commands, SlideCommands,
                         ::testing::Values(SlideCase{1, 5, 5, 0}, SlideCase{1, 200, -56, 0},
                                           SlideCase{2, 0, 0, 0}, SlideCase{2, 128, -128, 0},
                                           SlideCase{2, 7, -7, 0}, SlideCase{10, 49, 0, 49},
                                           SlideCase{10, 50, 0, 0}, SlideCase{10, 60, 0, -10},
                                           SlideCase{10, 127, 0, -77}, SlideCase{10, 200, 0, -56}),
                         [](const ::testing::TestParamInfo<SlideCase>& testInfo) {
                             // GoogleTest wants unique names of letters, digits and underscores,
                             // so two cases must not share both command and parameter.
                             return "command" + std::to_string(testInfo.param.command) +
                                    "parameter" + std::to_string(testInfo.param.parameter);
                         });

TEST_F(ExecuteNote, CommandFiveSlidesVolumeAndAimsTheToneSlide) {
    channel(0).frequency = 600;
    channel(0).octave = 4;
    channel(0).effects.targetFrequency = 400;
    channel(0).effects.targetOctave = 4;
    // One parameter serves both slides: the volume step is 50 - 55 = -5, and the tone slide takes
    // 55 as its speed, negative because 600 lies above the target of 400.
    execute(0, 0, 0, 0, 5, 55);
    EXPECT_EQ(channel(0).effects.volumeSlide, -5);
    EXPECT_EQ(channel(0).effects.slideSpeed, 55);
    EXPECT_EQ(channel(0).effects.slideDirection, -55);
}

TEST_F(ExecuteNote, SpeedCommandsActOnTheirOwnSource) {
    execute(0, 0, 0, 0, 15, 3);
    EXPECT_EQ(player().speed, 3);
    EXPECT_EQ(player().speedCountdown, 3);
    execute(4, 0, 0, 2, 0, 0);
    // From an instrument riff, speed 0 stops that riff by clearing its countdown; the player's
    // speed of 3 is left alone.
    execute(4, 0, 0, 0, 15, 0, NoteSource::InstrumentRiff);
    EXPECT_EQ(channel(4).instrumentRiff.countdown, 0);
    EXPECT_EQ(player().speed, 3);
    execute(4, 0, 0, 0, 15, 9, NoteSource::ChannelRiff);
    EXPECT_EQ(channel(4).channelRiff.speed, 9);
    EXPECT_EQ(channel(4).channelRiff.countdown, 9);
}

TEST_F(ExecuteNote, OperatorCommandsActOnlyFromInstrumentRiffsAndJumpsOnlyFromPatterns) {
    // With an instrument in place, the lack of writes below is due to the source and not to a
    // missing instrument.
    channel(0).instrument = &player().instruments[0];
    for (NoteSource source : {NoteSource::Pattern, NoteSource::ChannelRiff}) {
        execute(0, 0, 0, 0, 22, 5, source);
        execute(0, 0, 0, 0, 30, 13, source);
        execute(0, 0, 0, 0, 31, 40, source);
        EXPECT_TRUE(harness.writes().empty());
    }
    // -1 stands for no jump asked for. Lines run from 0 to 63, so 64 is ignored and 63 is the
    // highest target taken.
    player().lineJump = -1;
    execute(0, 0, 0, 0, 13, 5, NoteSource::ChannelRiff);
    execute(0, 0, 0, 0, 13, 5, NoteSource::InstrumentRiff);
    EXPECT_EQ(player().lineJump, -1);
    execute(0, 0, 0, 0, 13, 64);
    EXPECT_EQ(player().lineJump, -1);
    execute(0, 0, 0, 0, 13, 63);
    EXPECT_EQ(player().lineJump, 63);

    // Only the low four bits of 0x35 reach the register here, giving 0x05. Each comparison is with
    // the whole log, so an extra write would fail it too.
    execute(0, 0, 0, 0, 22, 0x35, NoteSource::InstrumentRiff, 1);
    EXPECT_EQ(harness.writes(), (std::vector<Write>{{0x28, 0x05}}));
    execute(0, 0, 0, 0, 31, 40, NoteSource::InstrumentRiff, 2);
    EXPECT_EQ(harness.writes(), (std::vector<Write>{{0x43, 0x00 | (63 - 40)}}));
    // The chip keeps feedback one bit up in its 0xC0 registers, so feedback 3 is written as 0x06.
    execute(0, 0, 0, 0, 30, 13, NoteSource::InstrumentRiff);
    EXPECT_EQ(harness.writes(), (std::vector<Write>{{0xC0, 0x06}}));
}

}  // namespace
