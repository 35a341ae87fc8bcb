/*
 * Tests the resampler from the synth's 49716 Hz to the output rates: its flatness and alias
 * rejection, the exact time of its frames, and its frame counts. Most tests build an input, send
 * it through resampleWhole, which pushes, finishes and pulls in that order, and compare the frames
 * with a formula or with another resampler's output. Where two runs must agree the floats are
 * compared exactly, without tolerance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "playback/resample/band_limited_resampler.h"
#include "tests/playback/resample/resampler_response.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// The right channel is the left one negated, so swapped or mixed channels would show.
std::vector<float> sineInput(size_t frames, double frequency, uint32_t rate) {
    std::vector<float> input(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        const double value = 0.5 * std::sin(2 * pi * frequency * static_cast<double>(i) / rate);
        input[2 * i] = static_cast<float>(value);
        input[2 * i + 1] = static_cast<float>(-value);
    }
    return input;
}

// Expects a fresh or cleared resampler. available() is read after finish(), so it counts the tail
// as well, and the second resize trims the buffer to what pull really gave.
std::vector<float> resampleWhole(BandLimitedResampler& resampler, const std::vector<float>& in) {
    resampler.push(in.data(), in.size() / 2);
    resampler.finish();
    std::vector<float> out(2 * resampler.available());
    out.resize(2 * resampler.pull(out.data(), out.size() / 2));
    return out;
}

// The parameter is the output rate.
class ResamplerAtRate : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ResamplerAtRate, PassbandIsFlatAndAliasesAreInaudible) {
    const ResamplerFigures figures = measureResampler(49716, GetParam());
    // -100 dB is one part in 100000 of the input's amplitude.
    EXPECT_GE(figures.passbandHz, 20000.0);
    EXPECT_LT(figures.passbandRippleDb, 0.01);
    EXPECT_LT(figures.stopbandDb, -100.0);
}

// A sine comes out at the same time as it went in: no delay, no drift over the whole buffer.
TEST_P(ResamplerAtRate, OutputFramesLieAtTheirExactTimes) {
    const uint32_t rate = GetParam();
    const double frequency = 997;
    BandLimitedResampler resampler(49716, rate);
    const std::vector<float> out = resampleWhole(resampler, sineInput(40000, frequency, 49716));
    const size_t margin = 2 * resampler.design().halfTaps;
    double worst = 0;
    // Frame n is expected at n / rate seconds. Both ends are left out, because there the filter
    // reaches past the input. The limit is tight: a delay of one frame at 44100 Hz would give an
    // error of about 0.07, far above 1e-4.
    for (size_t n = margin; n + margin < out.size() / 2; ++n) {
        const double expected = 0.5 * std::sin(2 * pi * frequency * static_cast<double>(n) / rate);
        worst = std::max(worst, std::fabs(out[2 * n] - expected));
        worst = std::max(worst, std::fabs(out[2 * n + 1] + expected));
    }
    EXPECT_LT(worst, 1e-4);
}

// The page pushes what the synth makes in whatever blocks it makes them, and pulls what the
// audio device asks for: the cut points must not show in the output.
TEST_P(ResamplerAtRate, ChunkingDoesNotChangeTheOutput) {
    const std::vector<float> input = sineInput(20000, 3000, 49716);
    BandLimitedResampler whole(49716, GetParam());
    const std::vector<float> expected = resampleWhole(whole, input);

    BandLimitedResampler pieces(49716, GetParam());
    std::vector<float> got;
    size_t at = 0;
    const size_t pushSizes[] = {1, 256, 7, 4096, 333};
    const size_t pullSizes[] = {128, 1, 1000, 77};
    // Five push sizes against four pull sizes pair up differently from round to round. Pushes
    // bring 4693 frames in five rounds while pulls ask for 1206 in four, so input piles up and
    // much of the output is drained after finish().
    for (unsigned round = 0; at < 20000; ++round) {
        const size_t n = std::min(pushSizes[round % 5], 20000 - at);
        pieces.push(input.data() + 2 * at, n);
        at += n;
        std::vector<float> block(2 * pullSizes[round % 4]);
        const size_t made = pieces.pull(block.data(), block.size() / 2);
        // A pull can give fewer frames than asked for, as when a single frame has gone in, so just
        // the frames made are kept.
        got.insert(got.end(), block.begin(), block.begin() + static_cast<ptrdiff_t>(2 * made));
    }
    pieces.finish();
    std::vector<float> rest(2 * pieces.available());
    rest.resize(2 * pieces.pull(rest.data(), rest.size() / 2));
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, expected);
}

// 96000 is above the input rate, so raising the rate is covered as well as lowering it.
INSTANTIATE_TEST_SUITE_P(OutputRates, ResamplerAtRate, ::testing::Values(44100u, 48000u, 96000u));

// The count is the input's length in output frames, rounded up: 1382 frames at 44100 Hz make
// 1225.9, so 1226, and a single frame makes 0.9, so 1. No input gives no output.
TEST(Resampler, FinishedOutputCoversExactlyTheInputsTime) {
    struct Case {
        uint32_t output;
        size_t inputFrames;
        size_t outputFrames;
    };
    // 49716 / 44100 = 1381 / 1225 and 49716 / 48000 = 4143 / 4000 in lowest terms.
    for (const Case c : {Case{44100, 1381, 1225}, Case{44100, 1382, 1226}, Case{44100, 1, 1},
                         Case{48000, 4143, 4000}, Case{48000, 4142, 4000}, Case{49716, 1000, 1000},
                         Case{44100, 0, 0}}) {
        BandLimitedResampler resampler(49716, c.output);
        const std::vector<float> input(2 * c.inputFrames, 0.25f);
        const std::vector<float> out = resampleWhole(resampler, input);
        EXPECT_EQ(out.size() / 2, c.outputFrames) << c.output << " Hz, " << c.inputFrames;
        EXPECT_EQ(BandLimitedResampler::outputFrames(c.inputFrames, 49716, c.output),
                  c.outputFrames);
    }
}

TEST(Resampler, EqualRatesPassAudioThroughUnchanged) {
    BandLimitedResampler resampler(49716, 49716);
    const std::vector<float> input = sineInput(5000, 12345, 49716);
    EXPECT_TRUE(resampler.passesThrough());
    // Exact equality also rules out any run-in or extra frames at the ends.
    EXPECT_EQ(resampleWhole(resampler, input), input);
}

TEST(Resampler, ClearStartsAgainFromSilence) {
    const std::vector<float> input = sineInput(3000, 440, 49716);
    BandLimitedResampler fresh(49716, 44100);
    const std::vector<float> expected = resampleWhole(fresh, input);
    BandLimitedResampler reused(49716, 44100);
    const std::vector<float> loud(2 * 5000, 0.9f);
    // Leaves loud input without finish() and some output not yet pulled, so clear() has both to
    // drop; a remnant of either would change the frames compared below.
    reused.push(loud.data(), 5000);
    std::vector<float> scratch(2 * 100);
    reused.pull(scratch.data(), 100);
    reused.clear();
    EXPECT_EQ(resampleWhole(reused, input), expected);
}

}  // namespace
