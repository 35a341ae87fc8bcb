/*
 * Builds a register log's data by hand and checks the header lines laid out from it, then the
 * arithmetic that turns a growing play frame into a position inside a looping log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "playback/view/log_view.h"

namespace {

RegisterLog taggedLog() {
    RegisterLog log;
    log.format = RegisterLog::Format::Vgm;
    log.version = 0x171;
    log.chip = RegisterLog::Chip::Opl3;
    log.timeRate = 44100;
    log.length = 44100 * 10;
    log.looped = true;
    log.loopTime = 44100 * 4;
    log.title = "Caf\xc3\xa9";  // UTF-8 é
    log.game = "Quest";
    return log;
}

std::string textOf(const std::vector<ViewLine>& lines) {
    std::string text;
    for (const ViewLine& line : lines) {
        text += line.text + "\n";
    }
    return text;
}

TEST(LogView, HeaderHasTheFormatTagTimeAndLoop) {
    const LogDisplay display = describeLog(taggedLog(), "logs/capture.vgz", true);
    LogSnapshot play;
    play.frame = 49716ull * 12;  // two seconds into the second pass: 0:06 of the log
    play.pass = 1;
    const std::vector<ViewLine> lines = layoutLogView(display, play, ViewSettings{}, 100, 12);
    ASSERT_EQ(lines.size(), 12u);
    for (const ViewLine& line : lines) {
        EXPECT_LE(line.text.size(), 100u);
    }
    // The two UTF-8 bytes of the accented letter come out as one '?'. Passes count from 0, so pass
    // 1 shows as loop 2.
    EXPECT_EQ(lines[0].text.find("fmtune  Caf?"), 0u) << textOf(lines);
    EXPECT_NE(lines[0].text.find("loop 2"), std::string::npos);
    // Six of ten seconds fill 0.6 x 12 = 7.2, so 7 of the bar's 12 cells.
    EXPECT_EQ(
        lines[1].text.find("VGM 1.71 (gzip), OPL3  0:06 / 0:10 [#######-----]  loop from 0:04"), 0u)
        << textOf(lines);
    EXPECT_EQ(lines[2].text.find("game Quest  author -"), 0u) << textOf(lines);
    EXPECT_EQ(lines.back().text.find("<-"), std::string::npos) << "no order keys for a log";
}

TEST(LogView, PositionFoldsBackIntoTheLoop) {
    LogDisplay log;
    log.lengthFrames = 1000;
    log.loopFrame = 400;
    log.looped = true;
    // Past the end, frames fold by the loop's 600 frames: 2199 gives 400 + (2199 - 400) % 600 =
    // 999. Frame 1000, the end itself, stays as it is, while 1600 lands on the loop's start.
    const struct {
        uint64_t frame;
        uint64_t position;
    } cases[] = {{0, 0}, {999, 999}, {1000, 1000}, {1001, 401}, {1600, 400}, {2199, 999}};
    for (const auto& c : cases) {
        EXPECT_EQ(positionInLog(log, c.frame), c.position) << c.frame;
    }
    log.looped = false;
    EXPECT_EQ(positionInLog(log, 5000), 5000u);
}

}  // namespace
