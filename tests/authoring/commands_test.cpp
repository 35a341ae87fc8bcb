// The fmtune build, dump, image and trace commands as a user runs them: exit statuses, messages
// and the files they leave behind.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tune/builtin_tune.h"

namespace {

// The commands below put this path between single quotes in a shell line, so it must not hold a
// single quote itself. The tests share the directory and may run at the same time; that works
// because each test picks file names that no other test here uses.
const std::string work = FMTUNE_TEST_WORK_DIR;

// Reads in binary mode, so images compare byte for byte. A file that cannot be opened gives an
// empty string, the same as an empty file, so a comparison of two files means something only after
// the commands that write them are known to have succeeded.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces whatever the file held. The stream is a temporary that is flushed and closed at the end
// of the statement, so a command started on the next line sees the whole text.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

// The result of one run. The texts are copies, so they stay valid when a later run in the same
// test overwrites the capture files.
struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// The arguments go into the shell line as they are, so a caller quotes its own paths. Standard
// input comes from /dev/null, which gives a command that reads it an immediate end of file instead
// of a wait.
CommandRun fmtune(const std::string& arguments) {
    // ctest runs the tests side by side, so each keeps its own capture files.
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string out = work + "/" + name + ".stdout";
    const std::string err = work + "/" + name + ".stderr";
    const std::string command = std::string("'") + FMTUNE_EXECUTABLE + "' " + arguments + " >'" +
                                out + "' 2>'" + err + "' </dev/null";
    // std::system returns a wait status, not the exit code, so the code has to be unpacked. A
    // command killed by a signal has no exit code and is reported as -1, which no expected status
    // here equals.
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(out), readFile(err)};
}

const std::string goodSource =
    "tune\n  speed 3\ninstrument 01 \"beep\"\n  op 1 .... 1 0 0 15 4 4 4 0\n"
    "order 0\npattern 0\n00 | C-4 01 .... | | | | | | | |\n";

TEST(Commands, BuildWritesTheImageThatDumpPrintsBack) {
    const std::string source = work + "/good.tune";
    const std::string image = work + "/good.bin";
    // An image left by an earlier run of the tests must not stand in for one that this build
    // failed to write.
    std::remove(image.c_str());
    writeFile(source, goodSource);
    const CommandRun build = fmtune("build '" + source + "' -o '" + image + "'");
    ASSERT_EQ(build.status, 0) << build.err;
    EXPECT_EQ(build.err, "");
    const CommandRun dump = fmtune("dump '" + image + "'");
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.out.find("00 | C-4 01 .... |"), std::string::npos) << dump.out;
    const std::string again = work + "/again.tune";
    writeFile(again, dump.out);
    const std::string rebuilt = work + "/again.bin";
    // The printed text need not equal the source that was written by hand; what must match are the
    // bytes that both of them build.
    ASSERT_EQ(fmtune("build '" + again + "' -o '" + rebuilt + "'").status, 0);
    EXPECT_EQ(readFile(rebuilt), readFile(image));
}

TEST(Commands, BuildErrorNamesThePlaceAndLeavesNoFile) {
    const std::string source = work + "/bad.tune";
    const std::string image = work + "/bad.bin";
    std::remove(image.c_str());
    writeFile(source, "tune\n  speed 6\n\npattern 0\n00 | C-4 01 .... | X | | | | | | |\n");
    const CommandRun build = fmtune("build '" + source + "' -o '" + image + "'");
    EXPECT_EQ(build.status, 1);
    // rfind with start position 0 can match only at the very beginning, so this asks whether the
    // message starts with the text.
    EXPECT_EQ(build.err.rfind(source + ":5:20: expected", 0), 0u) << build.err;
    EXPECT_FALSE(exists(image));
}

TEST(Commands, FailedBuildKeepsAnOlderImage) {
    const std::string source = work + "/bad2.tune";
    const std::string image = work + "/kept.bin";
    // The target exists before the build here, so a build that opened its output before it had
    // compiled the source would empty it and fail the last comparison. The source fails because
    // pattern numbers end at 99.
    writeFile(image, "old");
    writeFile(source, "pattern 200\n");
    EXPECT_EQ(fmtune("build '" + source + "' -o '" + image + "'").status, 1);
    EXPECT_EQ(readFile(image), "old");
}

TEST(Commands, DumpRejectsAnImageTheCheckRejects) {
    const std::string image = work + "/broken.bin";
    // Sixteen signature bytes come first, then 0x20 in the place where the random images of the
    // round trip tests carry 0x21. The message has to speak of the version.
    writeFile(image, std::string(16, 'x') + "\x20\x06");
    const CommandRun dump = fmtune("dump '" + image + "'");
    EXPECT_EQ(dump.status, 1);
    EXPECT_EQ(dump.out, "");
    EXPECT_NE(dump.err.find("version"), std::string::npos) << dump.err;
    // The first line feed must also be the last byte, which means exactly one line. An empty text
    // would pass as well, since npos equals 0 - 1 in size_t, so the search before it is what
    // proves that there is a message.
    EXPECT_EQ(dump.err.find('\n'), dump.err.size() - 1) << "one line: " << dump.err;
}

// A pattern that no order position plays builds, with the check's warning naming it.
TEST(Commands, BuildWarnsOfWhatNeverPlaysAndWritesTheImage) {
    const std::string source = work + "/unplayed.tune";
    const std::string image = work + "/unplayed.bin";
    std::remove(image.c_str());
    writeFile(source, goodSource + "pattern 5\n00 | D-4 01 .... | | | | | | | |\n");
    const CommandRun build = fmtune("build '" + source + "' -o '" + image + "'");
    EXPECT_EQ(build.status, 0);
    EXPECT_EQ(build.err, source + ":8:1: warning: pattern 5 is played by no order position\n");
    EXPECT_EQ(build.err.find('\n'), build.err.size() - 1) << "one line: " << build.err;
    EXPECT_TRUE(exists(image));
    // The image's own check says the same by offset.
    const CommandRun check = fmtune("check '" + image + "'");
    EXPECT_EQ(check.status, 0);
    // An image has no lines or columns, so the place is a byte offset. The comparison stops after
    // "0x", which leaves the offset itself free to change with the encoding.
    EXPECT_EQ(check.err.rfind(image + ": warning: pattern 5 is played by no order position at "
                                      "offset 0x",
                              0),
              0u)
        << check.err;
}

// The silent mistakes: an instrument, a pattern and a riff asked for and never written. check
// builds the source and names each where it was written.
TEST(Commands, CheckOfASourceNamesItsSilentMistakesWhereTheyAre) {
    const std::string source = work + "/silent.tune";
    writeFile(source,
              "instrument 01 \"beep\"\n  op 1 .... 1 0 0 15 4 4 4 0\norder 0 1 7\n"
              "pattern 0\n00 | C-4 01 .... | G-4 05 ....\n"
              "pattern 1\n00 | | | ... .. 1B0C\n");
    const std::string expected = source +
                                 ":3:11: warning: order position 2 plays pattern 7, "
                                 "which is not written: 64 rows of silence\n" +
                                 source +
                                 ":5:24: warning: instrument 05 is not defined (no "
                                 "'instrument 05' section): notes with it are silent\n" +
                                 source +
                                 ":7:17: warning: 1B0C starts riff 1 of channel 2, "
                                 "which is not written; the channel's riff stops "
                                 "instead\n";
    const CommandRun check = fmtune("check '" + source + "'");
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "ok\n");
    EXPECT_EQ(check.err, expected);
    // The strict option changes the exit status, not the text: the same three warnings now give 1.
    const CommandRun strict = fmtune("check --strict '" + source + "'");
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.err, expected);
    // The counterpart: a source without warnings passes the strict check, so the 1 above comes
    // from the warnings and not from the option alone.
    const std::string good = work + "/good-checked.tune";
    writeFile(good, goodSource);
    EXPECT_EQ(fmtune("check --strict '" + good + "'").status, 0);
}

TEST(Commands, CheckOfASourceThatDoesNotBuildNamesThePlace) {
    const std::string source = work + "/broken.tune";
    writeFile(source, "pattern 0\n00 | H-4 .. ....\n");
    const CommandRun check = fmtune("check '" + source + "'");
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, "");
    EXPECT_EQ(check.err.rfind(source + ":2:6: expected a note", 0), 0u) << check.err;
}

// Bytes after the last block play, but source has no spelling for them: dump says so rather
// than print a source that builds a different image.
TEST(Commands, DumpRefusesBytesSourceCannotSpell) {
    const std::string source = work + "/trailing.tune";
    const std::string image = work + "/trailing.bin";
    writeFile(source, goodSource);
    ASSERT_EQ(fmtune("build '" + source + "' -o '" + image + "'").status, 0);
    const std::string bytes = readFile(image);
    // The image is still accepted by check with two more bytes at its end, so the refusal below is
    // dump's own and not that of a broken image.
    writeFile(image, bytes + "\x01\x02");
    EXPECT_EQ(fmtune("check '" + image + "'").status, 0);
    const CommandRun dump = fmtune("dump '" + image + "'");
    EXPECT_EQ(dump.status, 1);
    EXPECT_EQ(dump.out, "");
    char offset[32];
    // The first added byte sits at the old size, so that is the offset to expect, in hex: an image
    // of 90 bytes would give "from offset 0x5a on".
    std::snprintf(offset, sizeof offset, "from offset 0x%zx on", bytes.size());
    EXPECT_NE(dump.err.find(offset), std::string::npos) << dump.err;
    EXPECT_EQ(dump.err.find('\n'), dump.err.size() - 1) << "one line: " << dump.err;
}

TEST(Commands, ImageWritesTheBuiltinTune) {
    const std::string image = work + "/builtin.bin";
    std::remove(image.c_str());
    ASSERT_EQ(fmtune("image -o '" + image + "'").status, 0);
    // The length is passed explicitly because an image can hold zero bytes, at which a string made
    // from the pointer alone would end.
    EXPECT_EQ(readFile(image),
              std::string(reinterpret_cast<const char*>(builtinTuneImage), builtinTuneSize));
}

TEST(Commands, TraceWithoutAFileTracesTheBuiltinTune) {
    // A name of its own, because the test above removes and rewrites builtin.bin and may be
    // running at the same moment.
    const std::string image = work + "/builtin2.bin";
    ASSERT_EQ(fmtune("image -o '" + image + "'").status, 0);
    const CommandRun builtin = fmtune("trace --ticks 300");
    const CommandRun fromFile = fmtune("trace '" + image + "' --ticks 300");
    ASSERT_EQ(builtin.status, 0) << builtin.err;
    EXPECT_EQ(builtin.out, fromFile.out);
    // Two empty outputs would be equal too; the end line for tick 300 shows that the trace really
    // ran to the requested length.
    EXPECT_NE(builtin.out.find("\n300 end 0\n"), std::string::npos);
}

// Status 2 is for a command line of the wrong shape, while 1, as in the tests above, is for input
// that was refused. The last case fails for want of --ticks, not of a file: the test above traces
// without one.
TEST(Commands, UsageErrorsExitWithTwo) {
    const char* const cases[] = {"build",
                                 "build only.tune",
                                 "build a.tune b.tune -o x",
                                 "build a.tune -o",
                                 "dump",
                                 "dump --bogus x",
                                 "image",
                                 "image extra -o x",
                                 "trace"};
    for (const char* arguments : cases) {
        EXPECT_EQ(fmtune(arguments).status, 2) << arguments;
    }
}

}  // namespace
