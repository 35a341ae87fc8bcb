// A render ends in silence with no click, however it ends: a tune at its repeat, where the final
// reset's sweep would burst and drop to nothing; a length that cuts the sound where it stands; a
// register log at its end. Every tune that ships is held to it at the rates files are made at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/native/support/fmtune_process.h"
#include "tests/support/audio_analysis.h"

namespace {

// A few units: what rounding and the resampler's ringing leave of a signal faded to nothing.
constexpr int mostStepAtTheEnd = 4;

struct Ending {
    const char* name;
    std::vector<std::string> input;  // the tune and what to do with it, before "-o FILE"
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

class RenderEnding : public testing::TestWithParam<Ending> {};

TEST_P(RenderEnding, HasNoStepInItsLastTenMilliseconds) {
    ScratchDirectory scratch;
    for (const char* rate : {"44100", "49716"}) {
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), GetParam().input.begin(), GetParam().input.end());
        args.insert(args.end(), {"--rate", rate, "-o", scratch.file("out.wav")});
        const ProcessResult result = runFmtune(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const audio_analysis::WavFile wav = audio_analysis::readWav(scratch.file("out.wav"));
        ASSERT_TRUE(wav.ok);
        ASSERT_GT(wav.samples.size(), 2u * wav.sampleRate) << "at least a second of sound";
        const audio_analysis::Ending end =
            audio_analysis::endingOf(wav.samples, wav.channels, wav.sampleRate / 100);
        EXPECT_LE(end.largestStep, mostStepAtTheEnd) << rate << " Hz";
        EXPECT_LE(end.last, 1) << rate << " Hz";
    }
}

const std::string examples = std::string(FMTUNE_SOURCE_DIR) + "/examples/";

INSTANTIATE_TEST_SUITE_P(
    ShippedTunes, RenderEnding,
    testing::Values(Ending{"built_in_tune", {}}, Ending{"lanterns", {examples + "lanterns.tune"}},
                    Ending{"harbour", {examples + "harbour.tune"}},
                    Ending{"clockwork", {examples + "clockwork.tune"}},
                    Ending{"harbour_from_a_later_position_twice_round",
                           {examples + "harbour.tune", "--start", "2", "--loops", "2"}}),
    [](const testing::TestParamInfo<Ending>& param) { return std::string(param.param.name); });

// A cut stops the sound where it stands: a length, or a register log's end, which a log made of
// a tune's play puts on the repeat's tick. The last moment fades to nothing rather than stepping
// from a sounding chord to silence.
TEST(RenderEndingOfACut, FadesToNothingInTheLastMoment) {
    ScratchDirectory scratch;
    ASSERT_EQ(
        runFmtune({"export", examples + "clockwork.tune", "-o", scratch.file("c.vgm")}).status, 0);
    const std::vector<std::vector<std::string>> cuts = {
        {examples + "clockwork.tune", "--length", "7.3"},  // the lead and the bass sound there
        {scratch.file("c.vgm")}};
    for (const std::vector<std::string>& cut : cuts) {
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), cut.begin(), cut.end());
        args.insert(args.end(), {"--rate", "49716", "-o", scratch.file("out.wav")});
        ASSERT_EQ(runFmtune(args).status, 0) << cut.front();
        const audio_analysis::WavFile wav = audio_analysis::readWav(scratch.file("out.wav"));
        ASSERT_TRUE(wav.ok);
        const size_t tenMs = wav.sampleRate / 100;
        std::vector<int16_t> before = wav.samples;
        before.resize(wav.samples.size() - 2 * tenMs);
        const int sounding = audio_analysis::endingOf(before, 2, tenMs).peak;
        ASSERT_GT(sounding, 500) << cut.front() << ": the cut must fall on sound";
        const audio_analysis::Ending end =
            audio_analysis::endingOf(wav.samples, wav.channels, wav.sampleRate / 2000);
        EXPECT_LE(end.peak, sounding / 20) << cut.front();
        EXPECT_LE(end.last, 1) << cut.front();
    }
}

}  // namespace
