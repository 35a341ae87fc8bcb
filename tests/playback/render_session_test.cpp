// Every render ends: a log that claims to last for days is cut at the hour a render takes
// without a length, a length asked for is kept to the frame, and a tune stops at its ticks.
#include "playback/model/render_session.h"

#include <gtest/gtest.h>

#include <vector>

#include "playback/logs/log_reader.h"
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

}  // namespace
