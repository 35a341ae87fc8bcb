/*
 * Runs the fmtune binary as a separate process and checks its exit status, standard output,
 * standard error and the files it leaves behind. Status 0 is success, 1 a failure over a file, a
 * tune or an output, and 2 a mistake in the arguments. Tests that need input files build tunes in
 * memory or have fmtune make them, and keep them in a ScratchDirectory, whose listing also shows
 * stray output. Runs that need a shell, for a redirection or a working directory, go through
 * std::system, and their result is a wait status that must be unpacked with WIFEXITED and
 * WEXITSTATUS.
 */
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/host/native/support/fmtune_process.h"
#include "tests/support/test_tunes.h"
#include "tune/builtin_tune.h"

namespace {

using test_tune::encodeTune;

// A fresh copy for each caller, so a test can append to it or change bytes without touching the
// built-in array.
std::vector<uint8_t> builtinImage() {
    return std::vector<uint8_t>(builtinTuneImage, builtinTuneImage + builtinTuneSize);
}

// Counts newlines, not lines: "a\nb" gives 1 and an empty text 0. A test that expects 1 thus also
// requires the message to end its line.
size_t lineCount(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(CheckCommand, AcceptsAPlayableTune) {
    ScratchDirectory scratch;
    writeFile(scratch.file("tune.bin"), builtinImage());
    const ProcessResult result = runFmtune({"check", scratch.file("tune.bin")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "ok\n");
    EXPECT_EQ(result.err, "");
}

// Bytes after the last block and after a block's last record are never read: the tune plays,
// and check names them, failing only when asked to be strict.
TEST(CheckCommand, WarnsOfBytesThePlayerNeverReads) {
    ScratchDirectory scratch;
    std::vector<uint8_t> image = builtinImage();
    // Taken before the insert, this is the offset of the first extra byte, the one the warning has
    // to name; afterwards it would be 2 too high.
    const size_t end = image.size();
    image.insert(image.end(), {0x12, 0x34});
    writeFile(scratch.file("extra.bin"), image);
    const std::string expected = scratch.file("extra.bin") +
                                 ": warning: 2 bytes after the image's last block are never "
                                 "read at offset 0x" +
                                 [end] {
                                     char hex[16];
                                     std::snprintf(hex, sizeof hex, "%zx", end);
                                     return std::string(hex);
                                 }() +
                                 "\n";
    const ProcessResult plain = runFmtune({"check", scratch.file("extra.bin")});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, "ok\n");
    EXPECT_EQ(plain.err, expected);
    const ProcessResult strict = runFmtune({"check", scratch.file("extra.bin"), "--strict"});
    // Strict changes the verdict and not the message: the same warning is printed, but "ok" is
    // withheld.
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.out, "");
    EXPECT_EQ(strict.err, expected);
    // The option is accepted on either side of the file name.
    const ProcessResult strictFirst = runFmtune({"check", "--strict", scratch.file("extra.bin")});
    EXPECT_EQ(strictFirst.status, 1);

    writeFile(scratch.file("tune.bin"), builtinImage());
    // With no unread bytes there is nothing for strict to fail on.
    EXPECT_EQ(runFmtune({"check", scratch.file("tune.bin"), "--strict"}).status, 0);
    // The other commands play such a file as they play any other.
    const ProcessResult traced = runFmtune({"trace", scratch.file("extra.bin"), "--ticks", "5"});
    EXPECT_EQ(traced.status, 0);
    EXPECT_EQ(traced.err, "");
    // The traces must be equal to the byte, so the two extra bytes change no write in the first
    // five ticks.
    EXPECT_EQ(traced.out, runFmtune({"trace", scratch.file("tune.bin"), "--ticks", "5"}).out);
}

// Files that must not be played, and the offset the check blames.
struct BadFile {
    // Used both to create the file and to find its path in the error line.
    const char* name;
    std::vector<uint8_t> bytes;
    // Text the error line must contain. It is matched as a substring, so "offset 0x" accepts
    // whichever offset is blamed, while "offset 0x10" ties it down.
    const char* offset;  // nullptr: not a structural fault (the file cannot be read)
};

std::vector<BadFile> badFiles() {
    const std::vector<uint8_t> good = builtinImage();
    std::vector<uint8_t> wrongVersion = good;
    // Index 16 is 0x10, the offset this file's row expects to see blamed.
    wrongVersion[16] = 0x20;
    // Pattern 0, which the order list plays, has one line record that is not marked as the
    // block's last: the player would go on reading past the block.
    test_tune::Tune open;
    std::vector<uint8_t> unterminated = encodeTune(open);
    // Two bytes are cut from the end of the encoded image and seven put in their place, so it ends
    // up five bytes longer.
    unterminated.resize(unterminated.size() - 2);
    unterminated.insert(unterminated.end(), {0x00, 0x02, 0x00, 0x00, 0x80, 0xFF, 0xFF});
    return {
        {"truncated.bin",
         std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
         "offset 0x"},
        {"header-only.bin", std::vector<uint8_t>(good.begin(), good.begin() + 10), "offset 0x0"},
        {"wrong-version.bin", wrongVersion, "offset 0x10"},
        {"unterminated.bin", unterminated, "offset 0x"},
        {"empty.bin", {}, "the file is empty"},
    };
}

TEST(TuneFileErrors, EveryCommandRejectsABadFileInOneLineWithoutOutput) {
    // The first word is the command. The test puts the bad file's path right after it and then the
    // remaining words, so {"trace", "--ticks", "10"} runs as trace FILE --ticks 10.
    const std::vector<std::vector<std::string>> commands = {
        {"check"},
        {"info"},
        {"play", "--quiet"},
        {"render", "-o", "out.wav"},
        {"export", "-o", "out.vgm"},
        {"trace", "--ticks", "10"},
    };
    for (const BadFile& bad : badFiles()) {
        // One directory for each bad file but shared by the commands, so anything a command leaves
        // behind shows up in the listing below.
        ScratchDirectory scratch;
        writeFile(scratch.file(bad.name), bad.bytes);
        for (const std::vector<std::string>& command : commands) {
            SCOPED_TRACE(command[0] + " " + bad.name);
            std::vector<std::string> args = {command[0], scratch.file(bad.name)};
            for (size_t i = 1; i < command.size(); ++i) {
                // rfind with position 0 can match only at the start, which makes it a prefix test:
                // "out.wav" becomes a path in the scratch directory, while "--quiet" and "-o" pass
                // through as they are.
                args.push_back(command[i].rfind("out.", 0) == 0 ? scratch.file(command[i])
                                                                : command[i]);
            }
            // SDL's dummy driver stands in for a sound device, so play fails over the file and not
            // over a machine without audio.
            const ProcessResult result = runFmtune(args, "", {{"SDL_AUDIODRIVER", "dummy"}});
            EXPECT_TRUE(result.exited);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(lineCount(result.err), 1u) << result.err;
            EXPECT_NE(result.err.find(scratch.file(bad.name)), std::string::npos) << result.err;
            EXPECT_NE(result.err.find(bad.offset), std::string::npos) << result.err;
            EXPECT_EQ(result.out, "");
            // The bad file must still be alone here: a rejected render or export may leave neither
            // its output nor a partly written file.
            EXPECT_EQ(filesIn(scratch.path()), std::vector<std::string>{bad.name});
        }
    }
}

TEST(TuneFileErrors, UnreadableFilesAreNamedWithTheReason) {
    ScratchDirectory scratch;
    // Two ways to be unreadable: a path where nothing exists, and the scratch directory itself,
    // which exists but is no regular file.
    for (const std::string& path : {scratch.file("missing.bin"), scratch.path()}) {
        for (const char* command : {"check", "info", "render"}) {
            SCOPED_TRACE(std::string(command) + " " + path);
            std::vector<std::string> args = {command, path};
            if (std::string(command) == "render") {
                // Without an output, render would stop with a usage error and status 2 before the
                // input mattered.
                args.insert(args.end(), {"-o", scratch.file("out.wav")});
            }
            const ProcessResult result = runFmtune(args);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(lineCount(result.err), 1u) << result.err;
            // Position 0 makes this a test of how the line begins. The words after "cannot " are
            // left open, as the reason differs between a missing file and a directory.
            EXPECT_EQ(
                result.err.rfind(std::string("fmtune ") + command + ": " + path + ": cannot ", 0),
                0u)
                << result.err;
        }
    }
    // The test itself wrote nothing here, so a single entry would mean that render had created its
    // output before reading its input.
    EXPECT_TRUE(filesIn(scratch.path()).empty());
}

// A usage error is its line and one pointing to the help, not the whole help after it.
TEST(UsageErrors, ExitWithStatus2AndPointToTheHelp) {
    // Each row starts with a command's name, because args[0] also builds the expected prefix and
    // the help hint. The files named need not exist: the arguments alone must earn status 2.
    const std::vector<std::vector<std::string>> cases = {
        {"play", "--loud"},
        {"render"},
        {"render", "-o"},
        {"render", "-o", "tune.mp3"},
        {"render", "-o", "tune"},
        {"render", "-o", "tune.wav", "--rate", "22050"},
        {"render", "-o", "tune.wav", "--rate=44100.0"},
        {"export"},
        {"export", "--rate", "44100", "-o", "x.vgm"},
        {"info", "-o", "x"},
        {"check"},
        {"play", "--quiet=yes"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string joined;
        for (const std::string& arg : args)
            joined += arg + " ";
        SCOPED_TRACE(joined);
        const ProcessResult result = runFmtune(args);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.rfind("fmtune " + args[0] + ": ", 0), 0u) << result.err;
        EXPECT_EQ(lineCount(result.err), 2u) << result.err;
        // The newline in front makes the hint start a line of its own. Together with the prefix
        // and the count of two above, that places it on the second line.
        EXPECT_NE(result.err.find("\nTry 'fmtune " + args[0] + " --help' for more information.\n"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(result.out, "");
    }
    // A first word that is no command is tried as a file name, so the message has to rule out
    // both. No command is known here, hence the bare "fmtune:" and the pointer to the general
    // help.
    const ProcessResult unknown = runFmtune({"no-such-command"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err,
              "fmtune: 'no-such-command' is no command, and no file of that name is there\n"
              "Try 'fmtune --help' for more information.\n");
}

// fmtune FILE plays FILE, as fmtune play FILE does, with play's options after it; a name that is
// a command's runs the command, even with a file of that name in the folder.
TEST(DefaultCommand, AFileInTheCommandsPlaceIsPlayed) {
    ScratchDirectory scratch;
    writeFile(scratch.file("short.bin"), encodeTune(test_tunes::singleNoteTune(10, 4, 1, 1)));
    // SDL's disk driver writes the samples it is given to the file named here, which lets the test
    // measure what was played without a sound device.
    const Environment disk = {{"SDL_AUDIODRIVER", "disk"},
                              {"SDL_DISKAUDIOFILE", scratch.file("capture.raw")}};
    const ProcessResult played = runFmtune({scratch.file("short.bin"), "--quiet"}, "", disk);
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.err, "");
    // At 8 bytes a frame, 49716 frames are 397728 bytes, one second at the synth's rate.
    EXPECT_GT(readFile(scratch.file("capture.raw")).size(), 49716u * 8) << "a second of sound";

    // An option in the command's place goes to play as well, which is why the complaint carries
    // play's name.
    const ProcessResult options = runFmtune({"--loud"}, "", disk);
    EXPECT_EQ(options.status, 2);
    EXPECT_EQ(options.err.rfind("fmtune play: unknown option '--loud'\n", 0), 0u) << options.err;

    writeFile(scratch.file("info"), encodeTune(test_tunes::singleNoteTune(10, 4, 1, 1)));
    // The shell changes into the scratch directory so that the bare word "info" could mean the
    // file just written there. The output goes to a file since std::system returns only the
    // status.
    const int status =
        std::system(("cd " + scratch.path() + " && " + FMTUNE_BINARY + " info > info.txt").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::vector<uint8_t> info = readFile(scratch.file("info.txt"));
    // Given no file, info describes the built-in tune; had the word been taken as a file, this
    // line would be missing.
    EXPECT_NE(std::string(info.begin(), info.end()).find("tune:         built-in tune"),
              std::string::npos)
        << "the command, not the file";
}

namespace {

// "fmtune X.Y.Z", then " (git " and twelve hex digits, "-dirty" or not, and ")" when built from
// a checkout, then the end of the line.
bool isVersionLine(const std::string& text) {
    // The reading position shared by the two helpers below. Each match moves it on, so the checks
    // must run in the order of the text.
    size_t at = 0;
    // On a mismatch the position stays where it was, which lets the caller try an optional part
    // and carry on.
    const auto literal = [&](const std::string& word) {
        if (text.compare(at, word.size(), word) != 0) {
            return false;
        }
        at += word.size();
        return true;
    };
    // Takes as many characters from the set as it can, up to most, and succeeds if there were at
    // least least. It moves the position even when it fails, so callers give up at once in that
    // case.
    const auto characters = [&](const char* set, size_t least, size_t most) {
        size_t taken = 0;
        while (at < text.size() && taken < most && std::strchr(set, text[at]) != nullptr) {
            ++at;
            ++taken;
        }
        return taken >= least;
    };
    const char* digits = "0123456789";
    if (!literal("fmtune ") || !characters(digits, 1, 9) || !literal(".") ||
        !characters(digits, 1, 9) || !literal(".") || !characters(digits, 1, 9)) {
        return false;
    }
    if (literal(" (git ")) {
        // Least and most are both 12, so a shorter revision fails here and a thirteenth digit is
        // left over for the closing bracket's check to refuse.
        if (!characters("0123456789abcdef", 12, 12)) {
            return false;
        }
        // The result is dropped on purpose: the suffix may be absent, and then the position has
        // not moved.
        literal("-dirty");
        if (!literal(")")) {
            return false;
        }
    }
    // The second condition refuses anything after the newline, such as another line of output.
    return literal("\n") && at == text.size();
}

}  // namespace

// The version from the build, with the revision of the checkout it was built from.
TEST(Version, IsTheBuildsWithItsRevision) {
    for (const char* flag : {"--version", "-V"}) {
        const ProcessResult result = runFmtune({flag});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(isVersionLine(result.out)) << result.out;
        // The revision can be demanded only where the source folder is a checkout and git can be
        // run. Testing for existence also covers a worktree, where .git is a file and not a
        // folder.
        if (std::filesystem::exists(std::string(FMTUNE_SOURCE_DIR) + "/.git") &&
            std::system("git --version > /dev/null 2>&1") == 0) {
            EXPECT_NE(result.out.find(" (git "), std::string::npos) << result.out;
        }
    }
}

// Sound files where a tune or a log is expected are said to be sound files, by every command.
TEST(TuneFileErrors, ASoundFileIsNamedAsOne) {
    ScratchDirectory scratch;
    // The program makes its own samples, from the built-in tune as no file is named. ASSERT is
    // used because the loop below means nothing without them.
    ASSERT_EQ(runFmtune({"render", "--length", "2", "-o", scratch.file("song.wav")}).status, 0);
    ASSERT_EQ(runFmtune({"render", "--length", "2", "-o", scratch.file("song.flac")}).status, 0);
    for (const char* name : {"song.wav", "song.flac"}) {
        const std::string format = std::string(name) == "song.wav" ? "WAV" : "FLAC";
        for (const char* command : {"info", "check", "play"}) {
            SCOPED_TRACE(std::string(command) + " " + name);
            const ProcessResult result =
                runFmtune({command, scratch.file(name)}, "", {{"SDL_AUDIODRIVER", "dummy"}});
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, std::string("fmtune ") + command + ": " + scratch.file(name) +
                                      ": a " + format +
                                      " audio file, not a tune or register log\n");
        }
    }
}

// Standard output that cannot take what a command writes (a full disk, here /dev/full) is a
// failure with its reason, from every command that writes there.
TEST(StandardOutput, AWriteThatFailsIsOneLineAndStatus1) {
    ScratchDirectory scratch;
    const std::string err = scratch.file("err.txt");
    // Each entry is a piece of a shell command line, options included, and not a single argument.
    for (const char* command : {"trace --ticks 400", "trace --play", "info", "check", "dump",
                                "export -o -", "--help", "render --help"}) {
        SCOPED_TRACE(command);
        // Only check and dump are handed a file here; the leading space separates it from the
        // command.
        const std::string image = std::string(command).rfind("check", 0) == 0 ||
                                          std::string(command).rfind("dump", 0) == 0
                                      ? " " + scratch.file("t.bin")
                                      : "";
        // An empty read means the file has not been made yet, so image runs for the first command
        // that needs it and the next one reuses the result.
        if (!image.empty() && readFile(scratch.file("t.bin")).empty()) {
            ASSERT_EQ(runFmtune({"image", "-o", scratch.file("t.bin")}).status, 0);
        }
        // The shell truncates err.txt on each pass, so the text read back belongs to this command
        // alone.
        const int status = std::system(
            (std::string(FMTUNE_BINARY) + " " + command + image + " > /dev/full 2> " + err)
                .c_str());
        // WEXITSTATUS has a meaning only after a normal exit, so a run ended by a signal must stop
        // the test here.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::vector<uint8_t> said = readFile(err);
        const std::string text(said.begin(), said.end());
        EXPECT_EQ(lineCount(text), 1u) << text;
        // The system's own text for ENOSPC, the error every write to /dev/full gives.
        EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
    }
}

// A standard output closed at the start takes no file's place: an output bound for it is refused
// before anything is made, and text written there fails, as with any write that does not arrive.
TEST(StandardOutput, ClosedIsAFailureNeverAFileCopiedOntoItself) {
    ScratchDirectory scratch;
    const std::string err = scratch.file("err.txt");
    ASSERT_EQ(runFmtune({"image", "-o", scratch.file("t.bin")}).status, 0);
    // A std::string, unlike said, because the dump row is put together at run time from the
    // scratch path.
    const struct {
        std::string command;
        const char* said;
    } cases[] = {
        {"render --length 1 -o -", "fmtune render: standard output: cannot write: it is closed"},
        {"image -o -", "fmtune image: standard output: cannot write: it is closed"},
        {"export -o -", "fmtune export: standard output: cannot write: it is closed"},
        {"dump " + scratch.file("t.bin"),
         "fmtune dump: cannot write standard output: it is closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // ">&-" starts the program with descriptor 1 closed. The next file it opened would get
        // that number, as the lowest one free, and output meant for the terminal would land in it.
        // TMPDIR points into the scratch directory so that temporary files show in the listing.
        const int status = std::system(
            ("TMPDIR=" + scratch.path() + " " + FMTUNE_BINARY + " " + c.command + " >&- 2> " + err)
                .c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::vector<uint8_t> said = readFile(err);
        const std::string text(said.begin(), said.end());
        EXPECT_EQ(text, std::string(c.said) + "\n");
        EXPECT_EQ(filesIn(scratch.path()), (std::vector<std::string>{"err.txt", "t.bin"}));
        // The dump row reads this very file, so a changed size would mean that its output had gone
        // into its input.
        EXPECT_EQ(readFile(scratch.file("t.bin")).size(), size_t{builtinTuneSize}) << "as it was";
    }
}

TEST(Help, EveryCommandDescribesItself) {
    for (const char* command : {"play", "render", "export", "info", "check", "trace"}) {
        SCOPED_TRACE(command);
        const ProcessResult result = runFmtune({command, "--help"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out.rfind(std::string("usage: fmtune ") + command, 0), 0u) << result.out;
        EXPECT_EQ(result.err, "");
    }
    const ProcessResult overview = runFmtune({"--help"});
    EXPECT_EQ(overview.status, 0);
    for (const char* command : {"play", "render", "export", "info", "check", "trace"}) {
        // The two spaces before and the one after pick out the command's entry in the list, not a
        // mention of the word within a sentence.
        EXPECT_NE(overview.out.find(std::string("  ") + command + " "), std::string::npos)
            << command;
    }
}

// Header facts, instruments, orders, blocks and the length, for a tune whose every fact is
// known: two positions at speed 4, then a jump back to the first, so the repeat comes on tick
// 1 + (2 x 64 - 1) x 4 = 509, at 50 ticks per second 10.18 seconds.
TEST(InfoCommand, DescribesTheTuneAndHowLongItPlays) {
    ScratchDirectory scratch;
    test_tune::Tune tune = test_tunes::singleNoteTune(1, 4, 3, 4);
    tune.signature = "info test tune!!";
    // The newline divides the two credits: the first line is shown as the title, the second as the
    // author.
    tune.description = "a test\nA. Writer";
    tune.rate = 125;  // 50 ticks per second
    test_tune::Instrument organ;
    organ.number = 9;
    organ.name = "organ";
    organ.algorithm = 6;
    organ.volume = 40;
    organ.hasRiff = true;
    organ.riff = {{0, {test_tune::Entry{}}}};
    test_tune::Instrument silent;
    silent.number = 3;
    silent.name = "no voice";
    silent.algorithm = 7;
    // These follow the sine instrument the tune already has, which makes three. Their numbers run
    // 1, 9, 3, and the listing must keep that order and not sort them.
    tune.instruments.push_back(organ);
    tune.instruments.push_back(silent);
    // The entry 0x80 is the jump back to position 0. It is printed as ">0" and counted among the 3
    // positions.
    tune.orders = {0, 5, 0x80};
    // Pattern 5 gets a copy of pattern 0's content. The new element is complete before push_back
    // can move the storage it was copied from.
    tune.patterns.push_back({5, tune.patterns[0].second});
    // Riff 2 is given before riff 0, yet the expected line names riff 0 first, so the listing goes
    // by number.
    tune.riffs = {{2, 7, {{0, {test_tune::Entry{}}}}}, {0, 1, {{0, {test_tune::Entry{}}}}}};
    writeFile(scratch.file("info.bin"), encodeTune(tune));

    const ProcessResult result = runFmtune({"info", scratch.file("info.bin")});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string expected = "tune:         " + scratch.file("info.bin") +
                                 "\n"
                                 "signature:    info test tune!!\n"
                                 "title:        a test\n"
                                 "author:       A. Writer\n"
                                 "speed:        4 ticks per line\n"
                                 "tick rate:    50 ticks per second (rate field 125)\n"
                                 "slow timing:  no\n"
                                 "instruments:  3\n"
                                 "   01  sine                      algorithm 0  volume 64\n"
                                 "   09  organ                     algorithm 6  volume 40  riff\n"
                                 "   03  no voice                  no voice\n"
                                 "order list:   3 positions: 0 5 >0\n"
                                 "patterns:     0 5\n"
                                 "riffs:        0 of channel 1, 2 of channel 7\n"
                                 "length:       509 ticks, 0:10.18 until the first repeat\n";
    // The loudness line's figures are held against the render's in the loudness tests.
    ASSERT_GE(result.out.size(), expected.size());
    EXPECT_EQ(result.out.substr(0, expected.size()), expected);
    const std::string last = result.out.substr(expected.size());
    EXPECT_EQ(last.rfind("loudness:     ", 0), 0u) << last;
    EXPECT_NE(last.find(" LUFS integrated, true peak "), std::string::npos) << last;
    // 12 is the length of " (one pass)\n", newline included, so this compares the very end of the
    // output.
    EXPECT_EQ(last.substr(last.size() - 12), " (one pass)\n") << last;
}

TEST(InfoCommand, ReportsTheTuneThatDoesNotRepeatWithinTheHour) {
    ScratchDirectory scratch;
    writeFile(scratch.file("long.bin"), encodeTune(test_tunes::neverRepeatingTune()));
    const ProcessResult result = runFmtune({"info", scratch.file("long.bin")});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("tick rate:    18 ticks per second (slow timing)\n"),
              std::string::npos);
    // At 18 ticks per second, 60 minutes are 60 x 60 x 18 = 64800 ticks.
    EXPECT_NE(result.out.find("length:       no repeat within 60:00 (64800 ticks)\n"),
              std::string::npos)
        << result.out;
}

// A title that would turn the rest of the terminal's line around reaches it escaped.
TEST(InfoCommand, ShowsABidirectionalControlInATitleEscaped) {
    ScratchDirectory scratch;
    test_tune::Tune tune = test_tunes::singleNoteTune(1, 4);
    // E2 80 AE is the UTF-8 form of U+202E, the right-to-left override. The "v" after it is no hex
    // digit, so the last escape ends where it should.
    tune.description = "mix\xE2\x80\xAEvaw.exe\nA. Writer";
    writeFile(scratch.file("t.bin"), encodeTune(tune));
    const ProcessResult result = runFmtune({"info", scratch.file("t.bin")});
    EXPECT_EQ(result.status, 0) << result.err;
    // The doubled backslashes stand for single ones in the output: each of the three bytes appears
    // as four plain characters.
    EXPECT_NE(result.out.find("title:        mix\\xe2\\x80\\xaevaw.exe\n"), std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("\xE2\x80\xAE"), std::string::npos);
}

// A rate field of 0, 1 or 2 gives 0 ticks per second: described, but never played.
TEST(ZeroTickRate, IsDescribedButRefusedByEveryCommandThatPlays) {
    ScratchDirectory scratch;
    test_tune::Tune tune = test_tunes::singleNoteTune(1, 4);
    tune.rate = 2;
    writeFile(scratch.file("zero.bin"), encodeTune(tune));
    const ProcessResult info = runFmtune({"info", scratch.file("zero.bin")});
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("tick rate:    0 ticks per second (rate field 2)"), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("length:       unknown"), std::string::npos) << info.out;
    // The file's structure is sound, so check accepts it; only playing it is impossible.
    EXPECT_EQ(runFmtune({"check", scratch.file("zero.bin")}).status, 0);

    const std::vector<std::vector<std::string>> players = {
        {"play", scratch.file("zero.bin")},
        {"render", scratch.file("zero.bin"), "-o", scratch.file("zero.wav")},
        {"export", scratch.file("zero.bin"), "-o", scratch.file("zero.vgm")},
    };
    for (const std::vector<std::string>& args : players) {
        SCOPED_TRACE(args[0]);
        const ProcessResult result = runFmtune(args, "", {{"SDL_AUDIODRIVER", "dummy"}});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("tick rate is 0 ticks per second"), std::string::npos)
            << result.err;
        EXPECT_EQ(lineCount(result.err), 1u) << result.err;
    }
    // All three were refused before creating anything, so neither zero.wav nor zero.vgm may be
    // here.
    EXPECT_EQ(filesIn(scratch.path()), std::vector<std::string>{"zero.bin"});
}

TEST(ExportCommand, NotesATuneThatDoesNotRepeatAndStillWritesIt) {
    ScratchDirectory scratch;
    writeFile(scratch.file("long.bin"), encodeTune(test_tunes::neverRepeatingTune()));
    const ProcessResult result =
        runFmtune({"export", scratch.file("long.bin"), "-o", scratch.file("long.vgm")});
    EXPECT_EQ(result.status, 0);
    // The missing repeat is a remark on standard error and not a failure: the status stays 0 and
    // the log is written.
    EXPECT_NE(result.err.find("did not repeat within 60:00"), std::string::npos) << result.err;
    EXPECT_FALSE(readFile(scratch.file("long.vgm")).empty());
}

}  // namespace
