// The live mix alone, as every host drives it: a note played during a play sounds over it as each
// would alone, a seek lands while the play sounds on, muted channels are silent in both chips yet
// measured, the volume scales and clips the whole mix once, first sounds are found where they
// are, and the tap carries the writes with the frames the chip takes them at.
#include "host/common/live_mix/live_mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "authoring/tune_authoring.h"
#include "playback/timing/write_pacing.h"
#include "synth/opl3_synth.h"
#include "tests/support/paced_replay.h"
#include "tests/support/test_tunes.h"
#include "tune/builtin_tune.h"

namespace {

TuneImage builtIn() {
    // The tests share one copy of the bytes. An AuditionModel gets only the raw pointer, which
    // keeps nothing alive, so the image is held in a local that outlives the mixer.
    return std::make_shared<const std::vector<uint8_t>>(builtinTuneImage,
                                                        builtinTuneImage + builtinTuneSize);
}

std::vector<float> mixed(LiveMixer& mixer, size_t frames) {
    // Samples are interleaved stereo, two floats a frame: sample i belongs to frame i / 2, and
    // offsets into a buffer are twice the frame count.
    std::vector<float> out(2 * frames);
    mixer.render(out.data(), frames);
    return out;
}

bool silent(const std::vector<float>& frames) {
    // Compares with exact zero, not a threshold, so even the faintest leak from a muted channel
    // fails. An empty buffer counts as silent.
    return std::all_of(frames.begin(), frames.end(), [](float s) { return s == 0.0f; });
}

NoteEvent noteOn(uint8_t channel, uint8_t note, uint8_t instrument, uint32_t id = 0) {
    NoteEvent event;
    // The channel counts from 0, so 3 is the tune's channel 4. The velocity keeps the event's
    // default.
    event.channel = channel;
    event.note = note;
    event.instrument = instrument;
    event.id = id;
    return event;
}

// The built-in tune's snare (instrument 3) dies away; its C-4.
const NoteEvent snare = noteOn(3, 0x3C, 3, 7);

TEST(LiveMixer, ANotePlayedDuringAPlaySoundsOverItAsEachWouldAlone) {
    const TuneImage image = builtIn();
    LiveMixer mixer;
    mixer.openAudition(std::make_unique<AuditionModel>(image->data()));
    mixer.startPlay(std::make_unique<PlaySession>(image));
    PlaySession play(image);
    AuditionModel chip(image->data());

    std::vector<float> heard = mixed(mixer, 10000);
    mixer.note(snare);
    std::vector<float> after = mixed(mixer, 30000);
    heard.insert(heard.end(), after.begin(), after.end());

    std::vector<float> played(heard.size());
    std::vector<float> tried(heard.size());
    play.render(played.data(), 40000);
    // The lone chip runs the same 10000 frames before its strike as the mixer's did, so both are
    // struck in the same state and the samples can be compared exactly.
    chip.render(tried.data(), 10000);
    chip.strike(snare.channel, snare.note, snare.instrument);
    chip.render(tried.data() + 2 * 10000, 30000);
    for (size_t i = 0; i < heard.size(); ++i) {
        // Equality without a tolerance holds only if the mix is the plain sum of both chips and
        // does not depend on how the frames are split into calls.
        ASSERT_EQ(heard[i], played[i] + tried[i]) << "frame " << i / 2;
    }
    // Without this the loop above would also pass if neither side sounded the note.
    EXPECT_FALSE(silent(tried)) << "the note sounded";
}

TEST(LiveMixer, AStepLandsWhereItWasAskedWhileThePlayAndTheNotesSoundOn) {
    const TuneImage image = builtIn();
    LiveMixer mixer;
    mixer.openAudition(std::make_unique<AuditionModel>(image->data()));
    mixer.startPlay(std::make_unique<PlaySession>(image));
    mixed(mixer, 49716);
    mixer.step(2, PlaySession::freshPlay(image));
    mixer.note(snare);
    int blocks = 0;
    // The seek moves on only inside render, so each pass must mix a block or the loop would not
    // end. At 128 silent frames per frame heard, a block of 512 covers 65536, and 14 s at 49716
    // frames a second is about 696000, some eleven blocks.
    while (mixer.play()->seeking()) {
        ASSERT_FALSE(silent(mixed(mixer, 512))) << "the play sounds on while the seek runs";
        ++blocks;
    }
    // Two order positions of the built-in tune are over 14 s of play: a seek of that many
    // frames needs several callbacks at 128 silent frames per frame heard.
    EXPECT_GT(blocks, 2);
    // The play stands before its line when the seek lands; these frames let it step that line, so
    // the snapshot shows it.
    mixed(mixer, 2048);
    EXPECT_EQ(mixer.play()->tuneSnapshot().order, 2);
    EXPECT_EQ(mixer.play()->tuneSnapshot().line, 0);
    LiveMixer::Retired retired;
    int plays = 0;
    while (mixer.takeRetired(retired)) {
        // A retired item need not hold a play, so only those that do are counted.
        plays += retired.played.play != nullptr ? 1 : 0;
    }
    EXPECT_EQ(plays, 1) << "the play the seek replaced waits to be freed";
}

TEST(LiveMixer, MutedChannelsAreSilentInBothChipsYetTheirPeaksAreMeasured) {
    const TuneImage image = builtIn();
    LiveMixer mixer;
    mixer.openAudition(std::make_unique<AuditionModel>(image->data()));
    mixer.startPlay(std::make_unique<PlaySession>(image));
    LiveControls controls;
    controls.audible = 0;
    mixer.setControls(controls);
    mixer.note(snare);
    std::array<uint16_t, playerChannelCount> peaks{};
    mixer.takeChannelPeaks(peaks);
    EXPECT_TRUE(silent(mixed(mixer, 49716)));
    mixer.takeChannelPeaks(peaks);
    EXPECT_GT(peaks[snare.channel], 0) << "the note, unheard, still shows on its meter";
    // The note was struck on channel 4, so a peak on channel 2 can come only from the play. This
    // shows that the mask silences the output after, not before, the measuring.
    EXPECT_GT(peaks[1], 0) << "the play's channel 2, unheard, too";

    // Channel 4 heard again brings the note back.
    controls.audible = 1u << snare.channel;
    // The mask is now 1 << 3 = 0x008. The note is struck afresh because the first has already run
    // for a second, unheard.
    mixer.setControls(controls);
    mixer.note(snare);
    EXPECT_FALSE(silent(mixed(mixer, 4096)));
}

// Nine loud sines struck at once.
TuneImage chord() {
    // The row is its number followed by one cell for each of the nine channels, each asking for
    // the same note of instrument 01.
    std::string row = "00";
    for (int c = 0; c < 9; ++c) {
        row += " | C-4 01 ....";
    }
    const authoring::BuildResult built = authoring::buildTune(
        "tune\ninstrument 01 \"Sine\"\n  algorithm 1\n  op 1 ..S. 1 0 0 15 4 0 8 0\n"
        "  op 2 ..S. 1 0 0 15 4 0 8 0\norder 0\npattern 0\n" +
            row + "\n",
        "chord.tune");
    // ASSERT_ returns without a value and so cannot be used in a function that returns an image;
    // EXPECT_ reports a refusal with its reason and carries on.
    EXPECT_FALSE(built.refusal) << built.refusal.reason;
    return std::make_shared<const std::vector<uint8_t>>(built.image);
}

TEST(LiveMixer, TheVolumeScalesTheWholeMixOnceAndClipsIt) {
    const TuneImage image = chord();
    std::vector<float> levels[3];
    const int percents[3] = {100, 50, 200};
    for (int k = 0; k < 3; ++k) {
        // Each volume gets a new mixer with the same calls in the same order, so the three runs
        // differ in the volume alone.
        LiveMixer mixer;
        mixer.openAudition(std::make_unique<AuditionModel>(image->data()));
        mixer.startPlay(std::make_unique<PlaySession>(image));
        LiveControls controls;
        controls.volumePercent = percents[k];
        mixer.setControls(controls);
        mixer.note(snare);
        levels[k] = mixed(mixer, 49716 * 3);
    }
    bool clipped = false;
    for (size_t i = 0; i < levels[0].size(); ++i) {
        // Halving is exact in floating point. A volume applied twice would give a quarter here.
        // The line also shows that nothing clips at 100 %: a raw 1.2 would read 1.0 there but 0.6
        // at 50 %, which is not half.
        ASSERT_EQ(levels[1][i], 0.5f * levels[0][i]) << i;
        ASSERT_EQ(levels[2][i], std::clamp(2.0f * levels[0][i], -1.0f, 1.0f)) << i;
        clipped = clipped || std::abs(2.0f * levels[0][i]) > 1.0f;
    }
    // If no doubled sample went past full scale, the clamp above would never be put to the test.
    EXPECT_TRUE(clipped) << "the loud mix reaches full scale at 200%";
}

// The frame at which `frames` first reach `level`, or -1.
long firstAt(const std::vector<float>& frames, float level) {
    for (size_t i = 0; i < frames.size(); ++i) {
        // With level 0 the first condition holds for every sample, so the second is what makes it
        // find the first sample that is not zero.
        if (std::abs(frames[i]) >= level && frames[i] != 0.0f) {
            return static_cast<long>(i / 2);
        }
    }
    return -1;
}

// The mixer's frames run on over all calls: the refused note is asked at 0, the snare at 3000, its
// repeat at 4000 and the play at 3000 + 1000 + 7000 = 11000. Just the snare and the play may leave
// a first sound.
TEST(LiveMixer, FirstSoundsAreFoundForAPlayAndForANoteFromSilenceOnly) {
    const TuneImage image = builtIn();
    LiveMixer mixer;
    mixer.openAudition(std::make_unique<AuditionModel>(image->data()));
    mixer.note(noteOn(9, 0x3C, 3, 99));  // no such channel: nothing sounds, nothing waits
    mixed(mixer, 3000);
    mixer.note(snare);
    mixed(mixer, 1000);
    NoteEvent again = snare;
    again.id = 8;
    mixer.note(again);  // over the first, still sounding: nothing to time
    mixed(mixer, 7000);
    mixer.startPlay(std::make_unique<PlaySession>(image));
    mixed(mixer, 49716);

    AuditionModel chip(image->data());
    std::vector<float> tried(2 * 4000);
    chip.render(tried.data(), 3000);
    chip.strike(snare.channel, snare.note, snare.instrument);
    // Overwrites the 3000 frames rendered before the strike, so that an index into the buffer
    // counts from the strike and 3000 can be added to it below.
    chip.render(tried.data(), 4000);
    PlaySession play(image);
    std::vector<float> played(2 * 49716);
    play.render(played.data(), 49716);

    LiveMixer::FirstSound sound;
    ASSERT_TRUE(mixer.takeFirstSound(sound));
    EXPECT_EQ(sound.kind, LiveMixer::FirstSound::Kind::Note);
    EXPECT_EQ(sound.id, 7u);
    EXPECT_EQ(sound.askedFrame, 3000u);
    // A note counts as sounding from LiveMixer::quiet upwards, while the play below is timed from
    // its first sample that is not zero.
    EXPECT_EQ(static_cast<long>(sound.frame), 3000 + firstAt(tried, LiveMixer::quiet));
    ASSERT_TRUE(mixer.takeFirstSound(sound));
    EXPECT_EQ(sound.kind, LiveMixer::FirstSound::Kind::Play);
    EXPECT_EQ(sound.id, 1u);
    EXPECT_EQ(sound.askedFrame, 11000u);
    EXPECT_EQ(static_cast<long>(sound.frame), 11000 + firstAt(played, 0.0f));
    // Neither the note on channel 9, with id 99, nor the repeat, with id 8, left anything behind.
    EXPECT_FALSE(mixer.takeFirstSound(sound));
}

// A velocity sets the channel's volume as the entry's volume command would: quieter, and the
// same frames as the chip struck with that volume.
TEST(LiveMixer, ANotesVelocitySetsItsChannelsVolume) {
    const TuneImage image = builtIn();
    LiveMixer mixer;
    mixer.openAudition(std::make_unique<AuditionModel>(image->data()));
    NoteEvent soft = snare;
    soft.velocity = 62;
    // Checked first, so that a change in the velocity mapping shows here and not as a difference
    // in samples.
    ASSERT_EQ(NoteEvent::volumeOfVelocity(soft.velocity), 32);
    mixer.note(soft);
    const std::vector<float> heard = mixed(mixer, 8000);
    AuditionModel chip(image->data());
    chip.strike(snare.channel, snare.note, snare.instrument, 32);
    std::vector<float> tried(heard.size());
    chip.render(tried.data(), 8000);
    EXPECT_EQ(heard, tried);
    AuditionModel loud(image->data());
    loud.strike(snare.channel, snare.note, snare.instrument);
    std::vector<float> full(heard.size());
    loud.render(full.data(), 8000);
    const auto peak = [](const std::vector<float>& v) {
        float most = 0.0f;
        for (float s : v) {
            most = std::max(most, std::abs(s));
        }
        return most;
    };
    // The exact frames are settled above; this only makes sure that volume 32 is clearly below a
    // strike without a volume, so the two could not have been equal by default.
    EXPECT_LT(peak(heard), 0.75f * peak(full));
}

// The tap's writes, of the play only, are those the paced rule gives the player's writes, in
// order and at their frames; a synth fed them there makes the mix's samples.
TEST(LiveMixer, TheTapCarriesThePlaysWritesAtTheFramesTheChipTakesThem) {
    const TuneImage image = builtIn();
    const uint32_t ticks = 200;
    RegisterTap tap;
    LiveMixer mixer;
    // Set before the play starts, so the tap sees it from its first frame. No audition is opened,
    // which leaves the play's writes alone in the tap.
    mixer.setTap(&tap);
    mixer.startPlay(std::make_unique<PlaySession>(image));
    std::vector<float> heard;
    std::vector<TappedWrite> writes;
    const uint64_t frames = pacing::tickStartFrame(ticks, 52);
    for (size_t call = 0; heard.size() < 2 * frames; ++call) {
        // The call sizes go round from 300 to 300 + 97 * 6 = 882 frames, so writes fall at
        // changing places within a block and their frames must not depend on it.
        const std::vector<float> part = mixed(mixer, 300 + 97 * (call % 7));
        heard.insert(heard.end(), part.begin(), part.end());
        for (TappedWrite write; tap.take(write);) {
            writes.push_back(write);
        }
    }
    // The indexing and the erase below need the marker and one entry for each register to be
    // there.
    ASSERT_GT(writes.size(), 1u + RegisterTap::snapshotRegisters);
    EXPECT_EQ(writes[0].kind, TappedWrite::Kind::Replaced);
    for (uint16_t reg = 0; reg < RegisterTap::snapshotRegisters; ++reg) {
        ASSERT_EQ(writes[1 + reg].kind, TappedWrite::Kind::Snapshot);
        EXPECT_EQ(writes[1 + reg].value, 0) << "a new play's chip is at power-on";
    }
    // With the marker and the snapshot gone, writes[i] lines up with traced[i].
    writes.erase(writes.begin(), writes.begin() + 1 + RegisterTap::snapshotRegisters);

    const std::vector<uint8_t> bytes(image->begin(), image->end());
    const std::vector<test_tunes::Write> traced = test_tunes::traceWrites(bytes, ticks - 1);
    const std::vector<uint64_t> paced = paced_replay::pacedFrames(traced, 52);
    // The last call may run past the wanted frames, so the tap can hold more writes than the
    // trace, but not fewer.
    ASSERT_GE(writes.size(), traced.size());
    for (size_t i = 0; i < traced.size(); ++i) {
        ASSERT_EQ(writes[i].kind, TappedWrite::Kind::Play);
        ASSERT_EQ(writes[i].reg, traced[i].reg) << "write " << i;
        ASSERT_EQ(writes[i].value, traced[i].value) << "write " << i;
        ASSERT_EQ(writes[i].frame, paced[i]) << "write " << i;
    }

    Opl3Synth synth;
    std::vector<float> replayed(heard.size());
    uint64_t at = 0;
    for (const TappedWrite& write : writes) {
        if (write.frame >= frames) {
            break;
        }
        // Generates up to the write's frame and only then writes, so the value counts from that
        // frame on. Writes at frames 0, 0 and 5 generate 0, 0 and 5 frames. This needs the frames
        // never to go back, as the difference is unsigned.
        synth.generate(replayed.data() + 2 * at, static_cast<size_t>(write.frame - at));
        at = write.frame;
        synth.write(write.reg, write.value);
    }
    synth.generate(replayed.data() + 2 * at, static_cast<size_t>(frames - at));
    // Both buffers still have the overshoot of the last call, which the synth was not run for;
    // cutting them to the same length leaves only the frames both sides made.
    replayed.resize(2 * frames);
    heard.resize(2 * frames);
    EXPECT_EQ(replayed, heard);
}

// After a seek the tap says so and gives the new chip whole; with the writes after it, an
// output's registers are the chip's, and the notes played live come as the audition's.
TEST(LiveMixer, AfterASeekTheTapGivesTheChipThatTookOverWhole) {
    const TuneImage image = builtIn();
    RegisterTap tap;
    LiveMixer mixer;
    mixer.openAudition(std::make_unique<AuditionModel>(image->data()));
    mixer.startPlay(std::make_unique<PlaySession>(image));
    mixed(mixer, 2048);
    // Set while a play is already running, so the tap must first give that chip's registers as
    // they stand; the zeros in the array below would not match them.
    mixer.setTap(&tap);
    mixer.step(3, PlaySession::freshPlay(image));
    mixer.note(snare);
    std::array<uint8_t, RegisterTap::snapshotRegisters> registers{};
    int replaced = 0;
    int audition = 0;
    uint64_t lastFrame[4] = {};
    // Runs a fixed number of blocks rather than until the seek ends, so that writes made after the
    // new chip took over are folded in as well.
    for (int block = 0; block < 400; ++block) {
        mixed(mixer, 512);
        for (TappedWrite write; tap.take(write);) {
            const auto kind = static_cast<size_t>(write.kind);
            // The order is checked for each kind by itself, with the kind as the index; nothing is
            // asked of the order between kinds.
            EXPECT_GE(write.frame, lastFrame[kind]) << "each chip's in the order of their frames";
            lastFrame[kind] = write.frame;
            switch (write.kind) {
                case TappedWrite::Kind::Replaced:
                    ++replaced;
                    break;
                case TappedWrite::Kind::Audition:
                    ++audition;
                    break;
                case TappedWrite::Kind::Play:
                case TappedWrite::Kind::Snapshot:
                    // A snapshot sets the registers to the new chip's state and later writes
                    // update them, so one array follows whichever chip plays. Audition writes are
                    // left out because they belong to the other chip.
                    registers[write.reg] = write.value;
                    break;
            }
        }
    }
    EXPECT_FALSE(mixer.play()->seeking());
    EXPECT_EQ(mixer.play()->tuneSnapshot().order, 3);
    EXPECT_EQ(replaced, 2) << "once when the tap was set, once when the seek took over";
    EXPECT_GT(audition, 0);
    // One lost write could leave a stale value in the array and spoil the comparison below.
    EXPECT_EQ(tap.lost(), 0u);
    for (uint16_t reg = 0; reg < RegisterTap::snapshotRegisters; ++reg) {
        ASSERT_EQ(registers[reg], mixer.play()->chipRegister(reg)) << std::hex << reg;
    }
}

TEST(LiveMixer, AStartFromAPlaceIsSilentUntilItGetsThere) {
    const TuneImage image = builtIn();
    LiveMixer mixer;
    mixer.startPlay(std::make_unique<PlaySession>(image));
    mixer.startAt(2, 0x10, PlaySession::freshPlay(image));
    while (mixer.play()->seeking()) {
        EXPECT_EQ(mixer.play()->frame(), 0u) << "its time stands until it gets there";
        // Unlike a step, which lets the old play sound on, a start has nothing to be heard before
        // its place is reached.
        ASSERT_TRUE(silent(mixed(mixer, 512)));
    }
    mixed(mixer, 4096);
    EXPECT_EQ(mixer.play()->tuneSnapshot().order, 2);
    EXPECT_GE(mixer.play()->tuneSnapshot().line, 0x10);
    LiveMixer::FirstSound sound;
    ASSERT_TRUE(mixer.takeFirstSound(sound));
    EXPECT_EQ(sound.kind, LiveMixer::FirstSound::Kind::Play);
}

TEST(LiveControls, PackIntoOneWordWithinTheirRanges) {
    struct Case {
        LiveControls set;
        LiveControls read;
    };
    const Case cases[] = {
        {{}, {}},
        {{true, 0x0A5, 40, true}, {true, 0x0A5, 40, true}},
        {{false, 0xFFFF, 250, false}, {false, allPlayerChannels, 200, false}},
        {{true, 0, -5, false}, {true, 0, 0, false}},
    };
    for (const Case& c : cases) {
        // Values out of range are held at the nearest limit and do not wrap or spill into other
        // fields: 250 reads as 200, -5 as 0, and bits for channels that do not exist are dropped.
        EXPECT_EQ(LiveControls::unpacked(c.set.packed()), c.read);
    }
}

}  // namespace
