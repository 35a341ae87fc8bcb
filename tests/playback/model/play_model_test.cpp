#include "playback/model/play_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "playback/timing/write_pacing.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/test_tunes.h"

namespace {

using test_tune::encodeTune;

std::vector<float> leftChannel(const std::vector<float>& stereo) {
    std::vector<float> left;
    for (size_t i = 0; i < stereo.size(); i += 2) {
        left.push_back(stereo[i]);
    }
    return left;
}

// Renders in blocks of odd sizes until the model leaves the playing phase; returns the frame at
// which playback ended.
uint64_t frameWhenPlayingEnds(PlayModel& model, uint64_t maxFrames) {
    std::vector<float> block(2 * 777);
    while (model.phase() == PlayModel::Phase::Playing && model.frame() < maxFrames) {
        model.render(block.data(), 777);
    }
    return model.endFrame();
}

// Renders until the tail has finished; returns the frames that belonged to the play.
uint64_t renderToEnd(PlayModel& model, std::vector<float>* audio = nullptr) {
    std::vector<float> block(2 * 4096);
    uint64_t played = 0;
    while (model.phase() != PlayModel::Phase::Finished) {
        const size_t frames = model.render(block.data(), 4096);
        played += frames;
        if (audio != nullptr) {
            audio->insert(audio->end(), block.begin(),
                          block.begin() + 2 * static_cast<long>(frames));
        }
        if (played > 600ull * PlayModel::frameRate) {
            ADD_FAILURE() << "the play does not end";
            break;
        }
    }
    return played;
}

TEST(PlayModel, FirstNoteSoundsFromTheFrameOfTheFirstTickAtItsPitch) {
    const std::vector<uint8_t> image = encodeTune(test_tunes::singleNoteTune(10, 4));
    const std::vector<test_tunes::KeyOn> notes = test_tunes::keyOns(image, 1);
    ASSERT_EQ(notes.size(), 1u);
    ASSERT_EQ(notes[0].tick, 1u);

    auto model = std::make_unique<PlayModel>(image.data());
    std::vector<float> stereo(2 * PlayModel::frameRate / 2);
    model->render(stereo.data(), stereo.size() / 2);
    const std::vector<float> left = leftChannel(stereo);

    const size_t keyOnFrame = pacing::tickStartFrame(1, 52);
    size_t onset = 0;
    while (onset < left.size() && std::fabs(left[onset]) < 1e-3f) {
        ++onset;
    }
    EXPECT_GE(onset, keyOnFrame) << "sound before the first tick";
    EXPECT_LE(onset, keyOnFrame + 100) << "the note starts late";

    const std::vector<float> note(left.begin() + static_cast<long>(keyOnFrame) + 500, left.end());
    EXPECT_GT(audio_analysis::rms(note), 0.01);
    const double measured = audio_analysis::strongestFrequency(note, PlayModel::frameRate);
    EXPECT_NEAR(audio_analysis::semitonesBetween(measured, notes[0].frequency), 0.0, 0.1)
        << measured << " Hz against " << notes[0].frequency << " Hz";
}

TEST(PlayModel, RepeatEndsPlayAtTheRepeatTicksFrameThenTheTailFallsSilent) {
    // Speed 1: the single pattern's 64 lines take 64 ticks, the 64th enters position 0 again.
    const std::vector<uint8_t> image = encodeTune(test_tunes::singleNoteTune(1, 5, 1, 1));
    const uint32_t repeatTick = test_tunes::ticksUntilRepeat(image);
    ASSERT_EQ(repeatTick, 64u);

    auto model = std::make_unique<PlayModel>(image.data());
    const uint64_t end = frameWhenPlayingEnds(*model, 10 * PlayModel::frameRate);
    EXPECT_EQ(end, pacing::tickStartFrame(repeatTick, 52));
    EXPECT_EQ(model->ending(), PlayModel::Ending::Repeated);
    EXPECT_EQ(model->ticks(), repeatTick);

    std::vector<float> tail;
    const uint64_t tailFrames = renderToEnd(*model, &tail);
    EXPECT_LT(tailFrames, PlayModel::maxTailFrames) << "the synth never fell silent";
    EXPECT_EQ(model->ticks(), repeatTick) << "ticks after the end";
    std::vector<float> after(2 * 256, 1.0f);
    EXPECT_EQ(model->render(after.data(), 256), 0u);
    EXPECT_EQ(audio_analysis::peak(after), 0.0);
}

TEST(PlayModel, StopEndsPlayAtOnceAndNoMoreTicksFollow) {
    const std::vector<uint8_t> image = encodeTune(test_tunes::singleNoteTune(5, 4));
    auto model = std::make_unique<PlayModel>(image.data());
    std::vector<float> block(2 * 10000);
    model->render(block.data(), 10000);
    const uint64_t ticksAtStop = model->ticks();
    ASSERT_GT(audio_analysis::rms(block), 0.01) << "nothing playing to stop";

    model->stop();
    EXPECT_EQ(model->phase(), PlayModel::Phase::Releasing);
    EXPECT_EQ(model->ending(), PlayModel::Ending::Stopped);
    std::vector<float> tail;
    renderToEnd(*model, &tail);
    EXPECT_EQ(model->ticks(), ticksAtStop);
    const size_t lastFrames = std::min<size_t>(tail.size(), 2 * 64);
    EXPECT_LT(audio_analysis::peak(
                  std::vector<float>(tail.end() - static_cast<long>(lastFrames), tail.end())),
              1e-3);
    model->stop();
    EXPECT_EQ(model->ending(), PlayModel::Ending::Stopped);
}

TEST(PlayModel, TickLimitEndsPlayAtTheLimitsFrame) {
    const std::vector<uint8_t> image = encodeTune(test_tunes::singleNoteTune(5, 4));
    auto model = std::make_unique<PlayModel>(image.data());
    model->setTickLimit(10);
    EXPECT_EQ(frameWhenPlayingEnds(*model, 10 * PlayModel::frameRate),
              pacing::tickStartFrame(10, 52));
    EXPECT_EQ(model->ending(), PlayModel::Ending::TickLimit);
    EXPECT_EQ(model->ticks(), 10u);
}

// At 26214 ticks per second a tick lasts 1.7 samples, less than most ticks' writes: the writes
// queue up behind one another, and each tick waits for the writes before it, so that none is
// lost and none reaches the chip before its time.
TEST(PlayModel, TicksFasterThanTheirWritesWaitForTheWritesBeforeThem) {
    test_tune::Tune tune = test_tunes::singleNoteTune(5, 4, 4);
    tune.rate = 65535;  // 26214 ticks per second
    const std::vector<uint8_t> image = encodeTune(tune);
    auto model = std::make_unique<PlayModel>(image.data());
    ASSERT_EQ(model->player().tickRate(), 26214);
    constexpr uint64_t frames = 2000;  // well before the repeat, at tick 1536
    std::vector<float> block(2 * frames);
    model->render(block.data(), frames);

    // The ticks whose first write can reach the chip within those frames, counting each write
    // of load and of every tick as one 44100 Hz sample.
    const std::vector<test_tunes::Write> writes = test_tunes::traceWrites(image, 4000);
    uint64_t nextFree = 0;
    uint64_t started = 0;
    uint64_t late = 0;
    size_t w = 0;
    for (uint32_t tick = 0;; ++tick) {
        const uint64_t due = pacing::tickDueSample(tick, 26214);
        if (pacing::frameOfSample(std::max(due, nextFree)) >= frames) {
            break;
        }
        started = tick;
        late += nextFree > due ? 1 : 0;
        for (; w < writes.size() && writes[w].tick == tick; ++w) {
            nextFree = std::max(due, nextFree) + 1;
        }
    }
    ASSERT_GT(late, 100u) << "too few ticks ran late to show anything";
    EXPECT_EQ(model->ticks(), started);
}

TEST(PlayModel, PositionFollowsTheLinesAsTheyPlay) {
    // Two positions of pattern 0 at speed 1: tick t plays line t - 1 of position (t - 1) / 64.
    const std::vector<uint8_t> image = encodeTune(test_tunes::singleNoteTune(5, 4, 2, 1));
    auto model = std::make_unique<PlayModel>(image.data());
    EXPECT_EQ(model->position().order, 0);
    EXPECT_EQ(model->position().line, 0);
    float frame[2];
    for (const uint32_t tick : {1u, 30u, 64u, 65u, 100u}) {
        while (model->ticks() < tick) {
            model->render(frame, 1);
        }
        SCOPED_TRACE(tick);
        EXPECT_EQ(model->position().order, (tick - 1) / 64);
        EXPECT_EQ(model->position().pattern, 0);
        EXPECT_EQ(model->position().line, (tick - 1) % 64);
    }
}

}  // namespace
