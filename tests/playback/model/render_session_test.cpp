// Every render ends: a log that claims to last for days is cut at the hour a render takes
// without a length, a length asked for is kept to the frame, and a tune stops at its ticks; and
// it ends in silence, faded over its last moment rather than cut.
#include "playback/model/render_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "playback/log_readers/log_reader.h"
#include "tests/playback/view/view_fixture.h"
#include "tests/support/log_builder.h"

namespace {

RegisterLog claimingDays() {
    log_builder::Vgm vgm;
    vgm.opl3(0x20, 0x01).wait(441);
    vgm.totalGiven = true;
    vgm.total = 0xFFFFFFFF;  // 27 hours of samples, in a file of a few hundred bytes
    RegisterLog log;
    EXPECT_FALSE(readRegisterLog(vgm.build(), log));
    return log;
}

TEST(RenderSession, ALogClaimingDaysIsCutAtTheDefaultOrAtTheLengthAskedFor) {
    const RegisterLog log = claimingDays();
    ASSERT_GT(log.length, uint64_t{44100} * 60 * 60 * 24);
    const RenderSession whole(log, RenderOptions{});
    EXPECT_EQ(whole.mostFrames(), uint64_t{60 * 60} * PlayModel::frameRate);
    EXPECT_TRUE(whole.cutAtLimit());

    RenderOptions cut;
    cut.lengthSeconds = 0.5;
    RenderSession session(log, cut);
    std::vector<float> block(2 * 4096);
    uint64_t frames = 0;
    while (!session.finished()) {
        frames += session.render(block.data(), 4096);
    }
    EXPECT_EQ(frames, PlayModel::frameRate / 2);
    EXPECT_FALSE(session.cutAtLimit());

    RenderOptions longer;
    longer.lengthSeconds = 3 * 60 * 60;  // asked for: past the default, within a day
    EXPECT_EQ(RenderSession(log, longer).mostFrames(),
              uint64_t{3 * 60 * 60} * PlayModel::frameRate);
}

// Everything a play or a session hands out, asked for `block` frames at a time.
template <typename Play>
std::vector<float> wholeOf(Play& play, const std::function<bool()>& done, size_t block) {
    std::vector<float> all;
    std::vector<float> part(2 * block);
    while (!done()) {
        const size_t frames = play.render(part.data(), block);
        all.insert(all.end(), part.begin(), part.begin() + static_cast<long>(2 * frames));
        if (frames == 0) {
            break;
        }
    }
    return all;
}

RegisterLog sounding(double seconds) {
    log_builder::Vgm vgm;
    for (const auto& write : log_builder::noteWrites(0)) {
        vgm.opl3(write.first, write.second);
    }
    vgm.wait(static_cast<uint32_t>(seconds * 44100));
    RegisterLog log;
    EXPECT_FALSE(readRegisterLog(vgm.build(), log));
    return log;
}

// A play to render and where its music ends, beside the session that renders it.
struct Ending {
    const char* name;
    std::function<std::vector<float>(size_t block)> session;
    std::function<std::vector<float>(uint64_t& end)> play;
};

std::vector<Ending> endings(const std::vector<uint8_t>& image, const RegisterLog& log) {
    const auto tuneSession = [&image](double length) {
        return [&image, length](size_t block) {
            RenderOptions options;
            options.lengthSeconds = length;
            RenderSession session(image.data(), options);
            return wholeOf(
                session, [&] { return session.finished(); }, block);
        };
    };
    const auto tunePlay = [&image](double length) {
        return [&image, length](uint64_t& end) {
            PlayModel model(image.data());
            const uint64_t cut =
                length > 0 ? static_cast<uint64_t>(length * PlayModel::frameRate) : UINT64_MAX;
            std::vector<float> all = wholeOf(
                model, [&] { return model.over(); }, 4096);
            end = std::min(model.endFrame(), cut);
            all.resize(std::min<size_t>(all.size(), 2 * cut));
            return all;
        };
    };
    return {
        {"a tune at its repeat", tuneSession(0), tunePlay(0)},
        {"a tune cut by a length", tuneSession(3.0), tunePlay(3.0)},
        {"a log at its end",
         [&log](size_t block) {
             RenderSession session(log, RenderOptions{});
             return wholeOf(
                 session, [&] { return session.finished(); }, block);
         },
         [&log](uint64_t& end) {
             LogPlayModel model(log, 0);
             end = model.lengthFrames();
             return wholeOf(
                 model, [&] { return model.over(); }, 4096);
         }},
    };
}

// Up to the fade the session hands out the play's own frames; over the fade it only takes away,
// down to almost nothing; from where the play's music ends (a tune's final reset, a log's end, a
// length) it is silent to its last frame. Small blocks, so that the frames held back for a fade
// that may come are handed out right.
TEST(RenderSession, FadesIntoSilenceWhereThePlayEnds) {
    const std::vector<uint8_t> image = view_fixture::image();
    const RegisterLog log = sounding(0.5);
    const auto fade = static_cast<uint64_t>(std::llround(endFadeSeconds * PlayModel::frameRate));
    for (const Ending& c : endings(image, log)) {
        uint64_t end = 0;
        const std::vector<float> play = c.play(end);
        const std::vector<float> rendered = c.session(100);
        ASSERT_EQ(rendered.size(), play.size()) << c.name;
        ASSERT_GT(end, fade) << c.name;
        const size_t fadeFrom = 2 * static_cast<size_t>(end - fade);
        for (size_t i = 0; i < fadeFrom; ++i) {
            ASSERT_EQ(rendered[i], play[i]) << c.name << ", sample " << i;
        }
        double before = 0;
        double after = 0;
        for (size_t i = fadeFrom; i < 2 * end; ++i) {
            ASSERT_LE(std::fabs(rendered[i]), std::fabs(play[i])) << c.name << ", sample " << i;
            before += std::fabs(play[i]);
            after += std::fabs(rendered[i]);
        }
        EXPECT_LT(after, 0.6 * before) << c.name << ": the fade takes away";
        EXPECT_GT(before, 0.0) << c.name << ": the end falls on sound";
        for (size_t i = 2 * end - 2; i < 2 * end; ++i) {
            EXPECT_LE(std::fabs(rendered[i]), 1e-3 * std::fabs(play[i]) + 1e-9) << c.name;
        }
        for (size_t i = 2 * end; i < rendered.size(); ++i) {
            ASSERT_EQ(rendered[i], 0.0f) << c.name << ", sample " << i;
        }
    }
}

}  // namespace

namespace {

// How far a session has got is the same figure whenever it is first asked: the tune's length is
// measured then, not when the session is made, and a render nobody watches never measures it.
TEST(RenderSession, ProgressIsTheSameWhenFirstAskedLateAndRisesToOne) {
    const std::vector<uint8_t> image = view_fixture::image();
    RenderOptions options;
    options.loops = 2;
    RenderSession watched(image.data(), options);
    RenderSession late(image.data(), options);
    std::vector<float> block(2 * 1024);
    std::vector<double> seen;
    while (!watched.finished()) {
        watched.render(block.data(), 1024);
        seen.push_back(watched.progress());
    }
    ASSERT_GT(seen.size(), 4u);
    EXPECT_EQ(seen.back(), 1.0);
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i], seen[i - 1]) << "block " << i;
    }
    const size_t middle = seen.size() / 2;
    for (size_t i = 0; i <= middle; ++i) {
        late.render(block.data(), 1024);
    }
    EXPECT_GT(seen[middle], 0.2);
    EXPECT_LT(seen[middle], 0.8);
    EXPECT_EQ(late.progress(), seen[middle]);
}

}  // namespace
