// fmtune play --watch: a save of the source swaps the new build in while it plays, and a save
// that does not build is reported while the last good build plays on.
#include <cstdio>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "tests/host/native/support/disk_audio.h"
#include "tests/host/native/support/fmtune_process.h"
#include "tests/support/audio_analysis.h"

namespace {

// A status line off a terminal: "M:SS / M:SS  order ...".
bool isStatusLine(const std::string& line) {
    const auto time = [&](size_t& at) {
        const size_t start = at;
        while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
            ++at;
        }
        return at > start && at + 3 <= line.size() && line[at] == ':' &&
               std::isdigit(static_cast<unsigned char>(line[at + 1])) &&
               std::isdigit(static_cast<unsigned char>(line[at + 2])) && (at += 3, true);
    };
    size_t at = 0;
    return time(at) && line.compare(at, 3, " / ") == 0 && (at += 3, time(at)) &&
           line.compare(at, 8, "  order ") == 0;
}

constexpr double synthRate = 49716;

// One sustained sine for the whole pattern, so that what sounds is the pitch of the build that
// plays.
std::string sineSource(const std::string& note) {
    return "tune\n"
           "    speed 6\n"
           "    rate 131\n"
           "instrument 01 \"Sine\"\n"
           "    algorithm 0\n"
           "    op 1  ..S.  1 0  0 15 4 0 8 0\n"
           "    op 2  ..S.  1 0 63 15 4 0 8 0\n"
           "order 0\n"
           "pattern 0\n"
           "00 | " +
           note + " 01 .... | | | | | | | |\n";
}

// As editors save: a new file renamed over the old one.
void saveByRename(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".swp";
    writeFile(temporary, std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_EQ(std::rename(temporary.c_str(), path.c_str()), 0);
}

bool waitFor(const std::function<bool()>& test, double seconds) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!test()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The pitch of the last `seconds` captured.
double latestPitch(const std::string& path, double seconds) {
    const std::vector<float> stereo = readCaptureStereo(path);
    const size_t frames = stereo.size() / 2;
    const auto wanted = static_cast<size_t>(seconds * synthRate);
    std::vector<float> mono;
    for (size_t i = frames > wanted ? frames - wanted : 0; i < frames; ++i) {
        mono.push_back(0.5f * (stereo[2 * i] + stereo[2 * i + 1]));
    }
    return audio_analysis::strongestFrequency(mono, synthRate, 100, 2000, 1 << 13);
}

TEST(PlayWatch, ASaveSwapsTheNewBuildInAndABrokenOneIsReportedWhileTheLastPlaysOn) {
    ScratchDirectory scratch;
    const std::string source = scratch.file("song.tune");
    const std::string capture = scratch.file("capture.raw");
    saveByRename(source, sineSource("A-4"));
    FmtuneProcess play({"play", source, "--watch", "--no-ui"}, diskAudio(capture));
    // Enough sound for a pitch, then the edits.
    ASSERT_TRUE(waitForCapture(capture, 0.4, 30));
    EXPECT_NEAR(audio_analysis::semitonesBetween(latestPitch(capture, 0.15), 440.0), 0.0, 0.2);

    saveByRename(source, sineSource("E-5"));
    ASSERT_TRUE(waitFor([&] { return play.errorSoFar().find("rebuilt") != std::string::npos; }, 5))
        << play.errorSoFar();
    // Past what the device had already queued from the old build.
    ASSERT_TRUE(waitForMoreCapture(capture, 0.4, 30));
    EXPECT_NEAR(audio_analysis::semitonesBetween(latestPitch(capture, 0.15), 659.26), 0.0, 0.2);

    // Written in place this time, with a note that is not one.
    writeFile(source, [] {
        const std::string text = sineSource("~~~");
        return std::vector<uint8_t>(text.begin(), text.end());
    }());
    const std::string error = source + ":10:6: expected a note";
    ASSERT_TRUE(waitFor([&] { return play.errorSoFar().find(error) != std::string::npos; }, 5))
        << play.errorSoFar();
    ASSERT_TRUE(waitForMoreCapture(capture, 0.4, 30));
    EXPECT_NEAR(audio_analysis::semitonesBetween(latestPitch(capture, 0.15), 659.26), 0.0, 0.2)
        << "the last good build plays on";

    play.writeInput("q");
    const ProcessResult result = play.wait(10);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    // One report of the swap, one of the error, and nothing else but status lines.
    std::vector<std::string> reports;
    for (size_t start = 0, end; (end = result.err.find('\n', start)) != std::string::npos;
         start = end + 1) {
        const std::string line = result.err.substr(start, end - start);
        if (!isStatusLine(line)) {
            reports.push_back(line);
        }
    }
    ASSERT_EQ(reports.size(), 2u) << result.err;
    EXPECT_NE(reports[0].find("rebuilt, playing on from order 0"), std::string::npos) << reports[0];
    EXPECT_EQ(reports[1].rfind(error, 0), 0u) << reports[1];
}

TEST(PlayWatch, NeedsATuneFile) {
    const ProcessResult result = runFmtune({"play", "--watch"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("--watch needs a tune file"), std::string::npos) << result.err;
}

}  // namespace
