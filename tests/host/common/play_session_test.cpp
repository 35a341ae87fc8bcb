// The play session every host steers: seeks that count every key, rebuilds that take over where
// the play stands, the controls, and what it hands back for freeing.
#include "host/common/play_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_tunes.h"
#include "tune/builtin_tune.h"

namespace {

TuneImage imageOf(const std::vector<uint8_t>& bytes) {
    return std::make_shared<const std::vector<uint8_t>>(bytes);
}

TuneImage builtIn() {
    return imageOf(std::vector<uint8_t>(builtinTuneImage, builtinTuneImage + builtinTuneSize));
}

std::vector<float> renderFrames(PlaySession& session, size_t frames) {
    std::vector<float> out(2 * frames);
    session.render(out.data(), frames);
    return out;
}

// Runs the seek to its end, then lets the play step the line it stands before.
void landSeek(PlaySession& session) {
    while (!session.advanceSeek(1 << 16)) {
    }
    renderFrames(session, 2048);
}

std::string noticeOf(PlaySession& session) {
    PlaySession::Notice notice;
    return session.takeNotice(notice) ? std::string(notice.data()) : std::string();
}

TEST(PlaySession, QuickStepsEachCountFromThePlaceLastAskedFor) {
    PlaySession session(builtIn());
    renderFrames(session, 4096);
    session.step(1, session.freshPlay());
    session.step(1, session.freshPlay());
    session.step(1, session.freshPlay());
    EXPECT_TRUE(session.seeking());
    landSeek(session);
    EXPECT_EQ(session.tuneSnapshot().order, 3);

    session.step(1, session.freshPlay());
    session.step(1, session.freshPlay());
    session.step(-1, session.freshPlay());
    landSeek(session);
    EXPECT_EQ(session.tuneSnapshot().order, 4);
    EXPECT_EQ(session.tuneSnapshot().line, 0);
}

TEST(PlaySession, ASeekThatTheTuneNeverReachesSaysSoAndThePlayGoesOn) {
    // Positions 0, 1 and a jump back to 1: position 2 holds the jump and is never played.
    test_tune::Tune tune = test_tunes::singleNoteTune(1, 4, 2);
    tune.orders = {0, 0, 0x80 | 1};
    PlaySession session(imageOf(test_tune::encodeTune(tune)));
    renderFrames(session, 1000);
    session.seekTo(2, 0, session.freshPlay());
    landSeek(session);
    EXPECT_EQ(noticeOf(session), "order position 2 is not reached before the tune ends");
    EXPECT_FALSE(session.seeking());
    EXPECT_TRUE(session.playing());
}

// A seek by time lands on the very frame asked for, and from there sounds sample for sample as a
// play that ran to it does; quick presses add up, back past the start is the start.
TEST(PlaySession, ASeekByTimeLandsOnItsFrameAsAPlayThatRanThere) {
    constexpr uint64_t rate = PlaySession::frameRate;
    PlaySession seeking(builtIn());
    renderFrames(seeking, 3000);
    seeking.seekBy(5, seeking.freshPlay());
    seeking.seekBy(5, seeking.freshPlay());  // on from where the first was going
    seeking.seekBy(-2.5, seeking.freshPlay());
    while (!seeking.advanceSeek(1 << 16)) {
    }
    const uint64_t landed = 3000 + rate * 15 / 2;
    ASSERT_EQ(seeking.frame(), landed);
    PlaySession ran(builtIn());
    for (uint64_t frame = 0; frame < landed;) {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(4096, landed - frame));
        renderFrames(ran, step);
        frame += step;
    }
    ASSERT_EQ(ran.frame(), landed);
    EXPECT_EQ(renderFrames(seeking, 20000), renderFrames(ran, 20000));
    EXPECT_EQ(seeking.tuneSnapshot().order, ran.tuneSnapshot().order);

    seeking.seekBy(-60, seeking.freshPlay());
    while (!seeking.advanceSeek(1 << 16)) {
    }
    EXPECT_EQ(seeking.frame(), 0u);
    EXPECT_EQ(noticeOf(seeking), "");
}

// On past the end of a play that does not loop is refused, and the play goes on; looping on, the
// time goes on through the loops.
TEST(PlaySession, ASeekByTimePastTheEndSaysSoUnlessThePlayLoops) {
    // One position at speed 1: the repeat comes at 1.23 seconds.
    const TuneImage image = imageOf(test_tune::encodeTune(test_tunes::singleNoteTune(1, 4, 1, 1)));
    PlaySession once(image);
    renderFrames(once, 1000);
    once.seekBy(5, once.freshPlay());
    while (!once.advanceSeek(1 << 16)) {
    }
    EXPECT_EQ(noticeOf(once), "the tune ends before 0:05");
    EXPECT_TRUE(once.playing());
    EXPECT_EQ(once.frame(), 1000u);

    PlaySession looping(image);
    looping.setKeepLooping(true);
    renderFrames(looping, 1000);
    looping.seekBy(5, looping.freshPlay());
    while (!looping.advanceSeek(1 << 16)) {
    }
    EXPECT_EQ(noticeOf(looping), "");
    EXPECT_EQ(looping.frame(), 1000u + 5 * PlaySession::frameRate);
    renderFrames(looping, 100);
    EXPECT_GE(looping.tuneSnapshot().repeats, 3u);
    EXPECT_TRUE(looping.playing());
}

// A second build with another note: it takes over on the line that plays now, which plays again
// in its new form; a build too short to get there plays from its own start.
TEST(PlaySession, ARebuildTakesOverWhereThePlayStandsOrFromItsStart) {
    PlaySession session(imageOf(test_tune::encodeTune(test_tunes::singleNoteTune(1, 4, 4, 1))));
    session.setKeepLooping(true);
    renderFrames(session, 49716 * 2);  // speed 1: about 100 lines in, position 1
    const PlaySnapshot before = session.tuneSnapshot();
    ASSERT_EQ(before.order, 1);

    const TuneImage other = imageOf(test_tune::encodeTune(test_tunes::singleNoteTune(5, 4, 4, 1)));
    session.rebuild(PlaySession::freshPlay(other), PlaySession::freshPlay(other));
    landSeek(session);
    EXPECT_EQ(session.image(), other);
    const PlaySnapshot after = session.tuneSnapshot();
    EXPECT_EQ(after.order, before.order);
    EXPECT_GE(after.line, before.line);
    EXPECT_LE(after.line, before.line + 3);
    EXPECT_EQ(noticeOf(session).rfind("rebuilt, playing on from order 1 line ", 0), 0u);

    const TuneImage shorter =
        imageOf(test_tune::encodeTune(test_tunes::singleNoteTune(8, 4, 1, 1)));
    session.rebuild(PlaySession::freshPlay(shorter), PlaySession::freshPlay(shorter));
    landSeek(session);
    EXPECT_EQ(session.image(), shorter);
    EXPECT_EQ(session.tuneSnapshot().order, 0);
    EXPECT_EQ(noticeOf(session).rfind("rebuilt; it does not reach order 1 line ", 0), 0u);
}

TEST(PlaySession, PausedItIsSilentYetAStopStillRunsTheReleaseToItsEnd) {
    PlaySession session(builtIn());
    renderFrames(session, 49716 * 20);
    session.setPaused(true);
    const std::vector<float> paused = renderFrames(session, 4096);
    EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](float s) { return s == 0.0f; }));
    const uint64_t frame = session.frame();
    renderFrames(session, 4096);
    EXPECT_EQ(session.frame(), frame) << "time stands still while paused";
    session.stop();
    for (int i = 0; i < 100 && !session.over(); ++i) {
        renderFrames(session, 4096);
    }
    EXPECT_TRUE(session.over());
}

TEST(PlaySession, MutedChannelsAreSilentAndStillMeasured) {
    PlaySession full(builtIn());
    renderFrames(full, 4096);
    full.setAudibleChannels(0);
    std::array<uint16_t, playerChannelCount> peaks;
    full.takeChannelPeaks(peaks);
    const std::vector<float> muted = renderFrames(full, 49716);
    EXPECT_TRUE(std::all_of(muted.begin(), muted.end(), [](float s) { return s == 0.0f; }));
    full.takeChannelPeaks(peaks);
    EXPECT_TRUE(std::any_of(peaks.begin(), peaks.end(), [](uint16_t p) { return p > 0; }))
        << "the meters show what plays even when it is not heard";
}

// What the session lets go of waits for the owner: the play a seek replaced, a seek replaced by
// a later one, a seek asked of a log.
TEST(PlaySession, WhatItLetsGoOfWaitsToBeFreedByItsOwner) {
    PlaySession session(builtIn());
    renderFrames(session, 1000);
    session.seekTo(2, 0, session.freshPlay());
    session.seekTo(3, 0, session.freshPlay());
    landSeek(session);
    int retired = 0;
    PlaySession::Retired item;
    while (session.takeRetired(item)) {
        EXPECT_NE(item.play, nullptr);
        ++retired;
    }
    EXPECT_EQ(retired, 2);

    RegisterLog log;
    log.timeRate = 44100;
    log.length = 44100;
    PlaySession logSession(std::make_shared<const RegisterLog>(log));
    EXPECT_FALSE(logSession.isTune());
    logSession.step(1, PlaySession::freshPlay(builtIn()));
    EXPECT_FALSE(logSession.seeking());
    EXPECT_TRUE(logSession.takeRetired(item));
    renderFrames(logSession, 4096);
    EXPECT_EQ(logSession.logSnapshot().frame, 4096u);
}

}  // namespace
