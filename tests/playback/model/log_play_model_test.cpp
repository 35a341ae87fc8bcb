/*
 * Checks the sound of LogPlayModel sample by sample against a bare Opl3Synth that is given the
 * same writes by hand. The rule under test is that a write takes effect before the first frame at
 * or after its time, and no two writes share a frame. Other tests cover the length with repeats,
 * loops and logs without them, muting and peaks, and a key released and set again at one sample.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "playback/log_readers/log_reader.h"
#include "playback/model/channel_halves.h"
#include "playback/model/log_play_model.h"
#include "synth/opl3_synth.h"
#include "tests/support/log_builder.h"

namespace {

using log_builder::Vgm;

RegisterLog read(const std::vector<uint8_t>& bytes) {
    RegisterLog log;
    const Refusal refusal = readRegisterLog(bytes, log);
    EXPECT_FALSE(refusal) << refusal.reason;
    return log;
}

// Runs until the model says it is finished, so a looping log played forever would never return.
// The last block may be short, and only the frames render reports are kept, two samples to a
// frame.
std::vector<float> renderAll(LogPlayModel& model, size_t block) {
    std::vector<float> out;
    std::vector<float> buffer(2 * block);
    while (!model.finished()) {
        const size_t frames = model.render(buffer.data(), block);
        out.insert(out.end(), buffer.begin(), buffer.begin() + 2 * static_cast<long>(frames));
    }
    return out;
}

// The same writes fed into a synth by hand, each before frame ceil(s x 49716 / 44100), or the
// frame after the previous write's when that is later, for `passes` times through with the loop
// section repeated.
std::vector<float> replayByHand(const Vgm& vgm, uint64_t frames, int passes) {
    auto synth = std::make_unique<Opl3Synth>();
    std::vector<float> out(2 * frames);
    uint64_t frame = 0;
    bool any = false;
    const uint64_t loopLength = vgm.samples() - vgm.loopSample();
    for (int pass = 0; pass < passes; ++pass) {
        const size_t first = pass == 0 ? 0 : vgm.loopWriteIndex();
        for (size_t i = first; i < vgm.writes().size(); ++i) {
            // Later passes are shifted by whole loop lengths in samples before the change to
            // frames, so rounding does not build up from pass to pass.
            const uint64_t sample = vgm.writes()[i].time + static_cast<uint64_t>(pass) * loopLength;
            uint64_t due = (sample * 49716 + 44099) / 44100;
            // Several writes at sample 0 fall on frames 0, 1, 2 and so on. The flag lets the first
            // one have frame 0 itself, which the frame + 1 rule would deny it.
            due = any ? std::max(due, frame + 1) : due;
            any = true;
            // Due frames only grow, so once one lies past the end the rest of the pass does too.
            if (due >= frames) {
                break;
            }
            // The synth has to run up to the due frame before it gets the write; the other way
            // round, the write would be heard too early.
            synth->generate(out.data() + 2 * frame, static_cast<size_t>(due - frame));
            frame = due;
            synth->write(vgm.writes()[i].reg, vgm.writes()[i].value);
        }
    }
    synth->generate(out.data() + 2 * frame, static_cast<size_t>(frames - frame));
    return out;
}

Vgm notesAtOddSamples() {
    Vgm vgm;
    const auto note = log_builder::noteWrites(0);
    // The last write of the sequence is left out, and the key is set by the 0xB0 write at sample 1
    // instead. The loop starts at sample 8 and the log ends at 7751.
    for (size_t i = 0; i + 1 < note.size(); ++i) {
        vgm.opl3(note[i].first, note[i].second);
    }
    vgm.wait(1).opl3(0xB0, 0x31).wait(7).loopHere().opl3(0xB0, 0x11).wait(333);
    vgm.opl3(0xA0, 0x40).opl3(0xB0, 0x32).wait(4409).opl3(0xB0, 0x12).wait(3001);
    return vgm;
}

TEST(LogPlayModel, AppliesEachWriteBeforeTheFirstFrameAtOrAfterItsSample) {
    const Vgm vgm = notesAtOddSamples();
    const RegisterLog log = read(vgm.build());
    // Blocks of a size that does not divide anything, so writes fall inside blocks.
    LogPlayModel model(log, 0);
    const std::vector<float> played = renderAll(model, 97);
    const uint64_t frames = (vgm.samples() * 49716 + 44099) / 44100;
    // Ends the test on a wrong length before the samples are compared.
    ASSERT_EQ(played.size(), 2 * frames);
    EXPECT_EQ(played, replayByHand(vgm, frames, 1));
}

TEST(LogPlayModel, RepeatsComeBackToTheLoopPointOnTheLogsOwnClock) {
    const Vgm vgm = notesAtOddSamples();
    const RegisterLog log = read(vgm.build());
    LogPlayModel model(log, 2);
    const std::vector<float> played = renderAll(model, 4096);
    const uint64_t loopLength = vgm.samples() - vgm.loopSample();
    // The sum is rounded once: 7751 + 2 x 7743 = 23237 samples make 26197 frames. Rounding each
    // pass by itself would give 8739 + 2 x 8730 = 26199.
    const uint64_t frames = ((vgm.samples() + 2 * loopLength) * 49716 + 44099) / 44100;
    EXPECT_EQ(model.lengthFrames(), frames);
    // Passes count from zero, so two repeats end in pass 2, the third time through.
    EXPECT_EQ(model.pass(), 2u);
    ASSERT_EQ(played.size(), 2 * frames);
    EXPECT_EQ(played, replayByHand(vgm, frames, 3));
}

TEST(LogPlayModel, ALoopWithoutWritesStillPassesForEver) {
    Vgm vgm;
    vgm.opl3(0x20, 1).wait(10).loopHere().wait(20);
    const RegisterLog log = read(vgm.build());
    LogPlayModel model(log, LogPlayModel::forever);
    std::vector<float> buffer(2 * 1000);
    for (int i = 0; i < 5; ++i) {
        // A loop with no writes must still fill whole blocks, with time alone carrying it round.
        EXPECT_EQ(model.render(buffer.data(), 1000), 1000u);
    }
    EXPECT_FALSE(model.finished());
    EXPECT_GT(model.pass(), 100u);  // 5000 frames of a 23-frame loop
    model.stop();
    EXPECT_TRUE(model.finished());
    EXPECT_EQ(model.render(buffer.data(), 1000), 0u);
}

TEST(LogPlayModel, ALogWithoutLoopIgnoresRepeats) {
    Vgm vgm;
    vgm.opl3(0x20, 1).wait(441);
    const RegisterLog log = read(vgm.build());
    LogPlayModel model(log, LogPlayModel::forever);
    // Were the repeats not ignored, renderAll below would never come to an end.
    EXPECT_EQ(model.lengthFrames(), 498u);  // ceil(441 x 49716 / 44100)
    EXPECT_EQ(renderAll(model, 64).size(), 2u * 498);
}

// A note on chip channel 0 shows on the player channel that owns it, and muting that channel
// silences the log's output without stopping the measurement.
TEST(LogPlayModel, MutesAndMeasuresThroughThePlayerChannels) {
    Vgm vgm;
    for (const auto& write : log_builder::noteWrites(0)) {
        vgm.opl3(write.first, write.second);
    }
    vgm.wait(4410);
    const RegisterLog log = read(vgm.build());
    // The count itself stands for no owner found, which the assertion after the search rules out.
    unsigned owner = playerChannelCount;
    for (unsigned p = 0; p < playerChannelCount; ++p) {
        // Bit 0 is chip channel 0. It goes missing from the mask just when its owner is the
        // channel left out.
        if ((chipChannelMask(static_cast<uint16_t>(allPlayerChannels & ~(1u << p))) & 1u) == 0) {
            owner = p;
        }
    }
    ASSERT_LT(owner, playerChannelCount);

    for (const bool muted : {false, true}) {
        SCOPED_TRACE(muted);
        LogPlayModel model(log, 0);
        if (muted) {
            model.setAudibleChannels(static_cast<uint16_t>(allPlayerChannels & ~(1u << owner)));
        }
        uint16_t peaks[playerChannelCount];
        model.takeChannelPeaks(peaks);
        const std::vector<float> played = renderAll(model, 512);
        model.takeChannelPeaks(peaks);
        for (unsigned p = 0; p < playerChannelCount; ++p) {
            // The same is expected in both rounds: the owner alone shows a peak, even when it is
            // muted and the output is all zeros.
            EXPECT_EQ(peaks[p] > 0, p == owner) << p;
        }
        const bool silent =
            std::all_of(played.begin(), played.end(), [](float sample) { return sample == 0.0f; });
        EXPECT_EQ(silent, muted);
    }
}

// A log that keys a sounding note off and on again at one and the same sample, with 0, 1 or 3
// writes between: the chip takes the writes one at a time, sees the key released and strikes
// the note again. All of them before one frame, the key would never be seen released.
TEST(LogPlayModel, AKeyReleasedAndSetAgainAtOneSampleStrikesAgain) {
    // The carrier's envelope falls while the key is still held, so after half a second the note is
    // fainter and a new attack stands out. The key goes on last, when the rest of the voice is
    // set.
    const std::vector<std::pair<uint16_t, uint8_t>> decaying = {
        {0x20, 0x01}, {0x23, 0x01}, {0x40, 0x3F}, {0x43, 0x00}, {0x60, 0xF0}, {0x63, 0xF4},
        {0x80, 0xFF}, {0x83, 0xF4}, {0xA0, 0x98}, {0xC0, 0x31}, {0xB0, 0x31}};
    for (const unsigned between : {0u, 1u, 3u}) {
        SCOPED_TRACE(std::to_string(between) + " writes between");
        Vgm vgm;
        for (const auto& write : decaying) {
            vgm.opl3(write.first, write.second);
        }
        vgm.wait(22050);
        vgm.opl3(0xB0, 0x11);
        for (unsigned i = 0; i < between; ++i) {
            vgm.opl3(0xA0, 0x98);
        }
        vgm.opl3(0xB0, 0x31).wait(4410);
        const RegisterLog log = read(vgm.build());
        LogPlayModel model(log, 0);
        const std::vector<float> played = renderAll(model, 333);

        // Sample 22050 is frame 24858 exactly. With up to five writes a frame apart, the key is
        // set again by frame 24862, well before the window that opens 50 frames on.
        const uint64_t strike = (22050 * 49716 + 44099) / 44100;
        // Looks at the first sample of each frame only, over frames from up to but not including
        // to.
        const auto peakOf = [](const std::vector<float>& audio, uint64_t from, uint64_t to) {
            float peak = 0;
            for (uint64_t f = from; f < to; ++f) {
                peak = std::max(peak, std::fabs(audio[2 * f]));
            }
            return peak;
        };
        const float before = peakOf(played, strike - 400, strike);
        ASSERT_GT(before, 0.01f) << "nothing sounding to strike again";
        EXPECT_GT(peakOf(played, strike + 50, strike + 400), 1.5f * before);

        // The old timing: the three to five writes before one frame.
        auto synth = std::make_unique<Opl3Synth>();
        std::vector<float> sameFrame(played.size());
        uint64_t frame = 0;
        for (const auto& write : vgm.writes()) {
            const uint64_t at = (write.time * 49716 + 44099) / 44100;
            // Writes at one sample have the same frame, so this generates nothing between them and
            // the synth gets them all at once.
            synth->generate(sameFrame.data() + 2 * frame, static_cast<size_t>(at - frame));
            frame = at;
            synth->write(write.reg, write.value);
        }
        synth->generate(sameFrame.data() + 2 * frame, played.size() / 2 - frame);
        // The control for the check above: without the spacing the level must stay under the same
        // limit, or the limit would not tell a new strike from a note that sounds on.
        EXPECT_LT(peakOf(sameFrame, strike + 50, strike + 400), 1.5f * before)
            << "the test would not catch the lost strike";
    }
}

}  // namespace
