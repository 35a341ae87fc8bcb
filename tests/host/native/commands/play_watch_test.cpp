// fmtune play --watch: a save of the source swaps the new build in while it plays, and a save
// that does not build is reported while the last good build plays on.
#include <cstdio>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "tests/host/native/support/fmtune_process.h"
#include "tests/support/audio_analysis.h"

namespace {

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

size_t capturedFrames(const std::string& path) {
    return readFile(path).size() / (2 * sizeof(float));
}

// The pitch of the last `seconds` captured.
double latestPitch(const std::string& path, double seconds) {
    const std::vector<uint8_t> bytes = readFile(path);
    std::vector<float> stereo(bytes.size() / sizeof(float));
    std::memcpy(stereo.data(), bytes.data(), stereo.size() * sizeof(float));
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
    FmtuneProcess play({"play", source, "--watch", "--no-ui"},
                       {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", capture}});
    // Enough sound for a pitch, then the edits.
    const auto grown = [&](size_t frames) {
        return [&, frames] { return capturedFrames(capture) >= frames; };
    };
    ASSERT_TRUE(waitFor(grown(static_cast<size_t>(0.4 * synthRate)), 10));
    EXPECT_NEAR(audio_analysis::semitonesBetween(latestPitch(capture, 0.15), 440.0), 0.0, 0.2);

    saveByRename(source, sineSource("E-5"));
    ASSERT_TRUE(waitFor([&] { return play.errorSoFar().find("rebuilt") != std::string::npos; }, 5))
        << play.errorSoFar();
    // Past what the device had already queued from the old build.
    ASSERT_TRUE(waitFor(grown(capturedFrames(capture) + static_cast<size_t>(0.4 * synthRate)), 10));
    EXPECT_NEAR(audio_analysis::semitonesBetween(latestPitch(capture, 0.15), 659.26), 0.0, 0.2);

    // Written in place this time, with a note that is not one.
    writeFile(source, [] {
        const std::string text = sineSource("~~~");
        return std::vector<uint8_t>(text.begin(), text.end());
    }());
    const std::string error = source + ":10:6: expected a note";
    ASSERT_TRUE(waitFor([&] { return play.errorSoFar().find(error) != std::string::npos; }, 5))
        << play.errorSoFar();
    ASSERT_TRUE(waitFor(grown(capturedFrames(capture) + static_cast<size_t>(0.4 * synthRate)), 10));
    EXPECT_NEAR(audio_analysis::semitonesBetween(latestPitch(capture, 0.15), 659.26), 0.0, 0.2)
        << "the last good build plays on";

    play.writeInput("q");
    const ProcessResult result = play.wait(10);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    // One report of the swap, one of the error, and nothing else.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
}

TEST(PlayWatch, NeedsATuneFile) {
    const ProcessResult result = runFmtune({"play", "--watch"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("--watch needs a tune file"), std::string::npos) << result.err;
}

}  // namespace
