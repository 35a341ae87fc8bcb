// The trace subcommand as users run it: a real process, real files, exit status and streams.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "playback/model/render_session.h"
#include "synth/opl3_synth.h"
#include "tests/support/paced_replay.h"
#include "tests/support/player_harness.h"
#include "tools/register_trace.h"

using namespace test_tune;

namespace {

// What one run of the binary leaves behind. A status of -1 stands for a child that did not exit
// normally, a value WEXITSTATUS, which gives 0 to 255, cannot produce.
struct ProcessResult {
    int status;
    std::string out;
    std::string err;
};

// Reads in binary mode, since the WAV goes through here as well as text. A file that cannot be
// opened gives an empty string, so callers check the exit status first or expect something in the
// content.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class TraceCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's in place, so it needs a buffer of its
        // own that can be modified, and the finished path is only known after the call.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fmtune-trace-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::string writeImage(const std::string& name, const std::vector<uint8_t>& image) {
        const std::string path = directory + "/" + name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // image is whole on disk before a child process opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<long>(image.size()));
        return path;
    }
    // The arguments go to a shell as they stand, so callers put quotes around paths and may add
    // redirections. Each run overwrites the stdout and stderr files of the one before, which is
    // why their contents are returned as copies.
    ProcessResult run(const std::string& arguments) {
        const std::string out = directory + "/stdout", err = directory + "/stderr";
        const std::string command =
            std::string(FMTUNE_BINARY) + " " + arguments + " >'" + out + "' 2>'" + err + "'";
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(out), readFile(err)};
    }
    std::string directory;
};

// The least tune that has writes to compare: one note, a key off on the line after it, and a
// single order that repeats its only pattern.
Tune smallTune() {
    Tune tune;
    tune.speed = 2;
    tune.instruments = {simpleInstrument(1)};
    tune.orders = {0};
    tune.patterns = {{0, Block{{0, {Entry{0, note(10, 4), 1, 1, 3}}}, {1, {Entry{0, keyOff()}}}}}};
    return tune;
}

TEST_F(TraceCommand, PrintsLoadThenEachTicksWritesAndResult) {
    const std::string path = writeImage("tune.bin", encodeTune(smallTune()));
    // 130 ticks go three past the repeat on tick 127, so the trace is also compared after the tune
    // has started over.
    const ProcessResult result = run("trace '" + path + "' --ticks 130");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    // The same player, in this process, with the writes recorded.
    PlayerHarness harness;
    // Loading writes registers before the first tick. The trace gives these writes tick 0, which
    // is why the loop below counts from 1.
    harness.load(smallTune());
    std::ostringstream expected;
    char line[32];
    for (const Write& write : harness.writes()) {
        std::snprintf(line, sizeof line, "0 %03x %02x\n", write.reg, write.value);
        expected << line;
    }
    for (int t = 1; t <= 130; ++t) {
        for (const Write& write : harness.tick()) {
            std::snprintf(line, sizeof line, "%d %03x %02x\n", t, write.reg, write.value);
            expected << line;
        }
        // The end line comes after the tick's writes, and also for a tick that wrote nothing.
        expected << t << " end " << (harness.lastTickResult() ? 1 : 0) << "\n";
    }
    EXPECT_EQ(result.out, expected.str());
    // Pins the first line as literal text, independent of what the harness recorded. It is nine
    // characters long with its newline.
    EXPECT_EQ(result.out.substr(0, 9), "0 020 00\n");
    // One pattern of 64 lines at speed 2 repeats on tick 127.
    EXPECT_NE(result.out.find("126 end 0\n"), std::string::npos);
    EXPECT_NE(result.out.find("127 end 1\n"), std::string::npos);
}

TEST_F(TraceCommand, ZeroTicksPrintsOnlyTheLoad) {
    const std::string path = writeImage("tune.bin", encodeTune(smallTune()));
    const ProcessResult result = run("trace --ticks=0 '" + path + "'");
    ASSERT_EQ(result.status, 0);
    // One line for each write of the load. Tick 0 has no end line, so the count is that of the
    // writes alone.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 433);
}

TEST_F(TraceCommand, RefusesABrokenImageWithItsReasonAndNoOutput) {
    std::vector<uint8_t> image = encodeTune(smallTune());
    // Three bytes off the end leave an image that starts well and stops short, so the reader has
    // an offset to report.
    image.resize(image.size() - 3);
    const std::string path = writeImage("broken.bin", image);
    const ProcessResult result = run("trace '" + path + "' --ticks 10");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("broken.bin"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("offset 0x"), std::string::npos) << result.err;
    // A single newline means the whole reason fits on one line.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);

    const ProcessResult missing = run("trace '" + directory + "/nothing.bin' --ticks 10");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("nothing.bin"), std::string::npos);
}

TEST_F(TraceCommand, BadArgumentsAreUsageErrors) {
    const std::string path = writeImage("tune.bin", encodeTune(smallTune()));
    // The image is a good one in each case that names it, so only the arguments can be at fault.
    // The long number does not fit in 32 bits. Status 2 sets these apart from a refused file,
    // which gives 1.
    const std::vector<std::string> cases = {std::string("trace"),
                                            "trace '" + path + "'",
                                            "trace '" + path + "' --ticks",
                                            "trace '" + path + "' --ticks -1",
                                            "trace '" + path + "' --ticks 12x",
                                            "trace '" + path + "' --ticks 99999999999",
                                            "trace '" + path + "' '" + path + "' --ticks 1",
                                            "trace '" + path + "' --loud --ticks 1",
                                            "trace '" + path + "' --play --ticks 1",
                                            std::string("no-such-command")};
    for (const std::string& arguments : cases) {
        const ProcessResult result = run(arguments);
        EXPECT_EQ(result.status, 2) << arguments;
        EXPECT_EQ(result.out, "") << arguments;
        EXPECT_NE(result.err.find("--help' for more information.\n"), std::string::npos)
            << arguments;
    }
}

// The trace of the play, put into the chip by the pacing rule as a chip fed by the trace would
// take it, must be render's output sample for sample up to the fade that ends the render: that is
// what lets a reference chip check render through the trace alone. From there render only fades
// what the chip plays, and from the repeat's tick, where the final reset starts, it is silent.
TEST_F(TraceCommand, PlayTraceReplayedByThePacingRuleSoundsAsRender) {
    // Neither this command nor the render below names a tune, so both take the built-in one.
    const ProcessResult trace = run("trace --play");
    ASSERT_EQ(trace.status, 0) << trace.err;
    const std::string wav = directory + "/render.wav";
    // 49716 Hz is the OPL3's own sample rate, so a frame of the file is one sample of the chip and
    // can be compared exactly.
    ASSERT_EQ(run("render --rate 49716 -o '" + wav + "' </dev/null").status, 0);
    // Skips the 44 bytes of a plain PCM WAV header. What follows is 16-bit stereo: 400 bytes are
    // 200 samples, or 100 frames.
    const std::string bytes = readFile(wav).substr(44);
    std::vector<int16_t> rendered(bytes.size() / 2);
    std::memcpy(rendered.data(), bytes.data(), 2 * rendered.size());
    const size_t frames = rendered.size() / 2;

    std::vector<test_tunes::Write> writes;
    std::istringstream lines(trace.out);
    uint32_t tick = 0;
    std::string second;
    unsigned value = 0;
    uint32_t repeatTick = 0;
    // The second field is text because it is either a register in hex or the word end. At the end
    // of the input the read fails before it touches tick, which therefore still holds the last
    // line's tick for the check after the loop.
    while (lines >> tick >> second) {
        if (second == "end") {
            int repeated = 0;
            lines >> repeated;
            repeatTick = repeated != 0 ? tick : repeatTick;
            continue;
        }
        // The stream must go back to decimal, or the next line's tick 10 would be read as 16. The
        // value is read as unsigned because a uint8_t would take a single character.
        lines >> std::hex >> value >> std::dec;
        const auto reg = static_cast<uint16_t>(std::stoul(second, nullptr, 16));
        writes.push_back({tick, reg, static_cast<uint8_t>(value)});
    }
    EXPECT_EQ(repeatTick, tick);  // the trace ends on the repeat, the reset's writes under it
    const std::vector<uint64_t> at = paced_replay::pacedFrames(writes, 52);
    const std::vector<int16_t> samples = paced_replay::render(writes, at, frames);
    ASSERT_EQ(samples.size(), 2 * frames);
    size_t first = 0;
    while (writes[first].tick != repeatTick) {
        ++first;
    }
    // The frame in which the first write under the repeat's tick enters the chip. The fade ends
    // here, so its start is found by counting back its length in frames.
    const uint64_t resetFrame = at[first];
    const auto fadeFrom =
        resetFrame - static_cast<uint64_t>(std::llround(endFadeSeconds * PlayModel::frameRate));
    // The loops below index the rendered samples up to this frame, so it has to lie inside the
    // file.
    ASSERT_LT(resetFrame, frames);
    // Four bytes a frame: two channels of 16 bits.
    EXPECT_EQ(std::memcmp(samples.data(), rendered.data(), 4 * fadeFrom), 0);
    size_t louder = 0;
    size_t sounding = 0;
    for (size_t i = 2 * fadeFrom; i < 2 * resetFrame; ++i) {
        // One step of slack allows for rounding in the fade: where the chip gives -100, a rendered
        // -101 passes and -102 counts. Counting gives one failure at the end in place of one for
        // each sample.
        louder += std::abs(rendered[i]) > std::abs(samples[i]) + 1 ? 1 : 0;
    }
    for (size_t i = 2 * resetFrame; i < rendered.size(); ++i) {
        sounding += rendered[i] != 0 ? 1 : 0;
    }
    EXPECT_EQ(louder, 0u) << "the fade only takes away";
    EXPECT_EQ(sounding, 0u) << "the reset's sweep is not heard";
}

TEST_F(TraceCommand, HelpDescribesTheFormat) {
    const ProcessResult trace = run("trace --help");
    EXPECT_EQ(trace.status, 0);
    EXPECT_NE(trace.out.find("t RRR VV"), std::string::npos);
    const ProcessResult top = run("--help");
    EXPECT_EQ(top.status, 0);
    EXPECT_NE(top.out.find("trace"), std::string::npos);
}

}  // namespace
