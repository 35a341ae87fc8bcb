// fmtune render's choices: loops, fade, start, length, channels and stems, on files as written.
#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "playback/model/play_model.h"
#include "playback/timing/write_pacing.h"
#include "tests/host/native/support/fmtune_process.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/test_tunes.h"

namespace {

using test_tune::encodeTune;

// Interleaved 16-bit stereo as stored.
std::vector<int16_t> readPcm(const std::string& path, int* rate = nullptr) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    std::vector<int16_t> samples(static_cast<size_t>(info.frames * info.channels));
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    if (rate != nullptr) {
        *rate = info.samplerate;
    }
    return samples;
}

size_t framesIn(const std::string& path) {
    return readPcm(path).size() / 2;
}

// Plays the image in the model until playback ends; the frame where it ended.
uint64_t playEnd(const std::vector<uint8_t>& image, uint32_t repeats) {
    PlayModel model(image.data());
    model.setRepeatsToEnd(repeats);
    std::vector<float> block(2 * 4096);
    while (model.phase() == PlayModel::Phase::Playing) {
        model.render(block.data(), 4096);
    }
    return model.endFrame();
}

class RenderOptions : public ::testing::Test {
  protected:
    void SetUp() override {
        // A held note over two order positions: every pass ends on the same sustained sound,
        // so every render's release tail is the same.
        image_ = encodeTune(test_tunes::singleNoteTune(10, 4, 2));
        tune_ = files_.file("tune.bin");
        writeFile(tune_, image_);
    }
    ProcessResult render(std::vector<std::string> extra, const std::string& out) {
        std::vector<std::string> args = {"render",         tune_,    "-o",
                                         files_.file(out), "--rate", "49716"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runFmtune(args);
    }
    ScratchDirectory files_;
    std::vector<uint8_t> image_;
    std::string tune_;
};

TEST_F(RenderOptions, TwoLoopsAreTheFirstPassAndOneMoreCycle) {
    ASSERT_EQ(render({}, "once.wav").status, 0);
    ASSERT_EQ(render({"--loops", "2"}, "twice.wav").status, 0);
    const uint64_t tail = framesIn(files_.file("once.wav")) - playEnd(image_, 1);
    EXPECT_EQ(framesIn(files_.file("twice.wav")), playEnd(image_, 2) + tail);
    EXPECT_GT(playEnd(image_, 2), 2 * playEnd(image_, 1) - 4096);
}

TEST_F(RenderOptions, FadeEndsInSilenceAfterTheLastLoop) {
    ASSERT_EQ(render({"--loops", "2", "--fade", "1.5"}, "faded.wav").status, 0);
    const std::vector<int16_t> pcm = readPcm(files_.file("faded.wav"));
    const uint64_t fadeStart = playEnd(image_, 2);
    EXPECT_EQ(pcm.size() / 2, fadeStart + static_cast<uint64_t>(1.5 * PlayModel::frameRate));
    auto peakOf = [&](uint64_t from, uint64_t to) {
        int peak = 0;
        for (uint64_t f = from; f < to && 2 * f + 1 < pcm.size(); ++f) {
            peak = std::max({peak, std::abs(pcm[2 * f]), std::abs(pcm[2 * f + 1])});
        }
        return peak;
    };
    const int before = peakOf(fadeStart - 5000, fadeStart);
    EXPECT_GT(before, 3000);
    // Halfway through the fade, about half as loud; in its last frames, nothing.
    EXPECT_LT(peakOf(fadeStart + 37000, fadeStart + 38000), before * 55 / 100);
    EXPECT_GT(peakOf(fadeStart + 37000, fadeStart + 38000), before * 45 / 100);
    EXPECT_LE(peakOf(pcm.size() / 2 - 10, pcm.size() / 2), 1);
}

TEST_F(RenderOptions, LengthCapsTheFileAndAFadeEndsThere) {
    ASSERT_EQ(render({"--loops", "3", "--length", "2", "--fade", "0.5"}, "capped.wav").status, 0);
    const std::vector<int16_t> pcm = readPcm(files_.file("capped.wav"));
    ASSERT_EQ(pcm.size() / 2, 2u * PlayModel::frameRate);
    int peak = 0;
    for (const int16_t s : pcm) {
        peak = std::max(peak, std::abs(int{s}));
    }
    int end = 0;
    for (size_t i = pcm.size() - 20; i < pcm.size(); ++i) {
        end = std::max(end, std::abs(pcm[i]));
    }
    // In its last ten frames the fade's gain is below 10 / 24858 of the 0.5 s it takes.
    ASSERT_GT(peak, 1000);
    EXPECT_LE(end, peak * 10 / 24858 + 1);
}

TEST_F(RenderOptions, StartFromAPositionThePlayNeverReachesIsRefused) {
    const ProcessResult result = render({"--start", "7"}, "never.wav");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("order position 7 is not reached"), std::string::npos) << result.err;
    EXPECT_TRUE(filesIn(files_.path()).size() == 1) << "only the tune is there";
}

TEST_F(RenderOptions, StartFromTheSecondPositionLeavesTheFirstOut) {
    ASSERT_EQ(render({"--start", "1"}, "second.wav").status, 0);
    ASSERT_EQ(render({}, "whole.wav").status, 0);
    const uint64_t skipped =
        framesIn(files_.file("whole.wav")) - framesIn(files_.file("second.wav"));
    // Up to the frame of position 1's first line step: after 64 lines of 6 ticks.
    EXPECT_EQ(skipped, pacing::tickStartFrame(64 * 6 + 1, 52));
}

TEST_F(RenderOptions, BadValuesAreUsageErrors) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--loops", "0"},
                                               {"--loops", "two"},
                                               {"--fade", "-1"},
                                               {"--length", "0"},
                                               {"--start", "255"},
                                               {"--mute", "0"},
                                               {"--solo", "1,,2"},
                                               {"--mute", "1", "--solo", "2"}}) {
        const ProcessResult result = render(args, "bad.wav");
        EXPECT_EQ(result.status, 2) << args[0] << " " << args[1];
    }
}

// Each stem is its own play with one channel heard, so their sum is the mix but for each file's
// rounding to 16 bits: ten roundings of at most half a step. The resampler is linear in float to
// far below a step (0.002 steps measured on the built-in tune), so 44100 Hz has the same bound.
TEST(RenderStems, AddUpToTheMix) {
    struct Case {
        const char* rate;
        int tolerance;
    };
    for (const Case c : {Case{"49716", 5}, Case{"44100", 5}, Case{"48000", 5}}) {
        ScratchDirectory files;
        ASSERT_EQ(runFmtune({"render", "-o", files.file("mix.wav"), "--rate", c.rate, "--length",
                             "20", "--stems", files.file("stems")})
                      .status,
                  0);
        int rate = 0;
        const std::vector<int16_t> mix = readPcm(files.file("mix.wav"), &rate);
        EXPECT_EQ(std::to_string(rate), c.rate);
        std::vector<int32_t> sum(mix.size(), 0);
        for (int channel = 1; channel <= 9; ++channel) {
            int stemRate = 0;
            const std::vector<int16_t> stem =
                readPcm(files.file("stems/channel-" + std::to_string(channel) + ".wav"), &stemRate);
            ASSERT_EQ(stem.size(), mix.size());
            EXPECT_EQ(stemRate, rate);
            for (size_t i = 0; i < stem.size(); ++i) {
                sum[i] += stem[i];
            }
        }
        int worst = 0;
        int loudest = 0;
        for (size_t i = 0; i < mix.size(); ++i) {
            worst = std::max(worst, std::abs(sum[i] - mix[i]));
            loudest = std::max(loudest, std::abs(static_cast<int>(mix[i])));
        }
        EXPECT_LE(worst, c.tolerance) << c.rate;
        EXPECT_GT(loudest, 1000) << "the comparison is of sound, not of silence";
    }
}

// Stems are the same however many threads render them.
TEST(RenderStems, AreTheSameOnOneThreadAndOnMany) {
    ScratchDirectory files;
    for (const char* jobs : {"1", "4"}) {
        ASSERT_EQ(
            runFmtune({"render", "-o", files.file(std::string("mix-") + jobs + ".wav"), "--length",
                       "8", "--stems", files.file(std::string("stems-") + jobs), "--jobs", jobs})
                .status,
            0);
    }
    EXPECT_EQ(readFile(files.file("mix-1.wav")), readFile(files.file("mix-4.wav")));
    for (int channel = 1; channel <= 9; ++channel) {
        const std::string name = "/channel-" + std::to_string(channel) + ".wav";
        EXPECT_EQ(readFile(files.file("stems-1") + name), readFile(files.file("stems-4") + name))
            << name;
    }
}

// The mix is never lost under a stem, a stem that cannot be written stops the job before
// anything is written, and a stems folder made for a failed job goes again.
TEST(RenderStems, CheckEveryTargetFirstAndLeaveNothingWhenTheJobFails) {
    ScratchDirectory files;
    const std::string stems = files.file("st");
    const ProcessResult overMix =
        runFmtune({"render", "-o", stems + "/channel-1.wav", "--length", "1", "--stems", stems});
    EXPECT_EQ(overMix.status, 1);
    EXPECT_NE(overMix.err.find("channel-1.wav: the same file as " + stems +
                               "/channel-1.wav (the mix): nothing is written"),
              std::string::npos)
        << overMix.err;
    EXPECT_TRUE(filesIn(files.path()).empty()) << "the folder made for the stems is gone";

    ::mkdir(stems.c_str(), 0777);
    ::mkdir((stems + "/channel-3.wav").c_str(), 0777);
    const ProcessResult blocked =
        runFmtune({"render", "-o", files.file("mix.wav"), "--length", "1", "--stems", stems});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.err.find("channel-3.wav: cannot write: it is a directory"), std::string::npos)
        << blocked.err;
    EXPECT_EQ(filesIn(files.path()), std::vector<std::string>{"st"});
    EXPECT_EQ(filesIn(stems), std::vector<std::string>{"channel-3.wav"});
}

// A register log takes the choices a tune does, but a start: its length, a fade over its end,
// channels heard.
TEST(RenderLog, TakesALengthAFadeAndChannels) {
    ScratchDirectory files;
    ASSERT_EQ(runFmtune({"export", "-o", files.file("tune.vgm")}).status, 0);
    ASSERT_EQ(runFmtune({"render", files.file("tune.vgm"), "-o", files.file("cut.wav"), "--rate",
                         "49716", "--length", "12", "--fade", "2", "--solo", "4"})
                  .status,
              0);
    const std::vector<int16_t> pcm = readPcm(files.file("cut.wav"));
    ASSERT_EQ(pcm.size() / 2, 12u * PlayModel::frameRate);
    int loudest = 0;
    for (size_t i = 0; i < 2 * 10 * PlayModel::frameRate; ++i) {
        loudest = std::max(loudest, std::abs(int{pcm[i]}));
    }
    EXPECT_GT(loudest, 1000) << "channel 4 plays before the fade";
    EXPECT_LE(std::abs(int{pcm[pcm.size() - 1]}), 2) << "the fade ends in silence";
    const ProcessResult started =
        runFmtune({"render", files.file("tune.vgm"), "-o", files.file("x.wav"), "--start", "1"});
    EXPECT_EQ(started.status, 2);
}

}  // namespace
