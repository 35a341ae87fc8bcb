// Every command that reads a tune takes tune source as well as an image: the source is built on
// the spot and behaves exactly as its built image does; a source that does not build is one line
// with its position and the reason.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/host/native/support/fmtune_process.h"

namespace {

// Speed 1 and one position: the repeat comes after 64 ticks, so play ends by itself at once.
const char shortSource[] =
    "tune\n"
    "    speed 1\n"
    "    rate 131\n"
    "instrument 01 \"Sine\"\n"
    "    algorithm 0\n"
    "    op 1  ..S.  1 0  0 15 4 4 8 0\n"
    "    op 2  ..S.  1 0 63 15 4 4 8 0\n"
    "order 0\n"
    "pattern 0\n"
    "00 | A-4 01 .... | | | | | | | |\n"
    "20 | C-5 ++ 0A04 | | | | | | | |\n";

// Takes the text without a terminating zero, which would otherwise become a byte of the source
// file.
std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(TuneSourceInput, EveryCommandTreatsASourceLikeItsImage) {
    ScratchDirectory scratch;
    writeFile(scratch.file("short.tune"), bytesOf(shortSource));
    ASSERT_EQ(
        runFmtune({"build", scratch.file("short.tune"), "-o", scratch.file("short.bin")}).status,
        0);
    // 70 ticks run past the repeat after 64, so the trace covers the start of the second round
    // too.
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"trace", "--ticks", "70"}, {"info"}, {"check"}, {"dump"}}) {
        SCOPED_TRACE(command[0]);
        std::vector<std::string> fromSource = command;
        // The file goes right after the command's name and ahead of its options, as in trace
        // short.tune --ticks 70.
        fromSource.insert(fromSource.begin() + 1, scratch.file("short.tune"));
        std::vector<std::string> fromImage = command;
        fromImage.insert(fromImage.begin() + 1, scratch.file("short.bin"));
        const ProcessResult source = runFmtune(fromSource);
        const ProcessResult image = runFmtune(fromImage);
        EXPECT_EQ(source.status, 0) << source.err;
        EXPECT_FALSE(source.out.empty());
        if (command[0] == "info") {
            // The first line names the file; the rest describes the tune.
            EXPECT_EQ(source.out.substr(source.out.find('\n')),
                      image.out.substr(image.out.find('\n')));
        } else {
            EXPECT_EQ(source.out, image.out);
        }
    }
    // Export writes to a file, so its two results are compared byte for byte on disk and not
    // through standard output.
    ASSERT_EQ(runFmtune({"export", scratch.file("short.tune"), "-o", scratch.file("a.vgm")}).status,
              0);
    ASSERT_EQ(runFmtune({"export", scratch.file("short.bin"), "-o", scratch.file("b.vgm")}).status,
              0);
    EXPECT_EQ(readFile(scratch.file("a.vgm")), readFile(scratch.file("b.vgm")));

    // No key is sent: the play has to end by itself at the repeat. SDL's dummy driver lets it run
    // on a machine without a sound device.
    const ProcessResult played = runFmtune({"play", scratch.file("short.tune"), "--quiet"}, "",
                                           {{"SDL_AUDIODRIVER", "dummy"}});
    EXPECT_TRUE(played.exited);
    EXPECT_EQ(played.status, 0) << played.err;
}

TEST(TuneSourceInput, ABuildErrorIsOneLineWithItsPositionAndNothingIsWritten) {
    std::string broken = shortSource;
    broken.replace(broken.find("C-5"), 3, "~~~");
    const std::vector<std::vector<std::string>> commands = {
        {"info"},
        {"play", "--quiet"},
        {"render", "-o", "out.wav"},
        {"export", "-o", "out.vgm"},
        {"trace", "--ticks", "10"},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0]);
        // A new directory for each command, so that the listing at the end shows only what this
        // command left.
        ScratchDirectory scratch;
        writeFile(scratch.file("broken.tune"), bytesOf(broken));
        std::vector<std::string> args = {command[0], scratch.file("broken.tune")};
        for (size_t i = 1; i < command.size(); ++i) {
            // Names that start with "out." are moved into the scratch directory, where a file
            // written by mistake would be seen. Options such as -o pass through unchanged.
            args.push_back(command[i].rfind("out.", 0) == 0 ? scratch.file(command[i])
                                                            : command[i]);
        }
        const ProcessResult result = runFmtune(args, "", {{"SDL_AUDIODRIVER", "dummy"}});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_NE(result.err.find(scratch.file("broken.tune") + ":11:6: expected a note"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(result.out, "");
        // Only the source is left: render and export must not create even an empty output file
        // before the tune has built.
        EXPECT_EQ(filesIn(scratch.path()), std::vector<std::string>{"broken.tune"});
    }
}

}  // namespace
