// What an output does to what stands at its path: a file is replaced whole with its permissions,
// owner and group kept (and its hard links, by writing it in place), a link stays a link, an
// output that is an input or another output is refused, a device or FIFO is written and never
// replaced, a directory or a socket is refused, "-" is standard output; and what a killed run
// left beside a target goes.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/host/native/support/fmtune_process.h"

namespace {

std::vector<uint8_t> builtInLog() {
    ScratchDirectory scratch;
    const ProcessResult result = runFmtune({"export", "-o", scratch.file("a.vgm")});
    EXPECT_EQ(result.status, 0) << result.err;
    return readFile(scratch.file("a.vgm"));
}

mode_t modeOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode;
}

TEST(OutputTargets, AFileIsReplacedWholeAndKeepsItsPermissions) {
    ScratchDirectory scratch;
    const std::string target = scratch.file("out.vgm");
    writeFile(target, {1, 2, 3});
    ::chmod(target.c_str(), 0600);

    ASSERT_EQ(runFmtune({"export", "-o", target}).status, 0);
    EXPECT_EQ(readFile(target), builtInLog());
    EXPECT_EQ(modeOf(target) & 07777, 0600u);
    EXPECT_EQ(filesIn(scratch.path()), std::vector<std::string>{"out.vgm"});
}

// A file with other names is written in place, so that every name has the new bytes; a file of
// another user's, written by root, stays theirs.
TEST(OutputTargets, HardLinksOwnerAndGroupAreKept) {
    ScratchDirectory scratch;
    const std::string target = scratch.file("out.vgm");
    writeFile(target, {1, 2, 3});
    ::chmod(target.c_str(), 0640);
    const std::string other = scratch.file("other-name.vgm");
    ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);
    const bool otherOwner = ::chown(target.c_str(), 65534, 65534) == 0;
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    ASSERT_EQ(runFmtune({"export", "-o", target}).status, 0);
    EXPECT_EQ(readFile(target), builtInLog());
    EXPECT_EQ(readFile(other), builtInLog());
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(filesIn(scratch.path()), (std::vector<std::string>{"other-name.vgm", "out.vgm"}))
        << "nothing left beside";

    // Without other names a new file takes the name, with the old one's owner where that may be
    // given.
    ASSERT_EQ(::unlink(other.c_str()), 0);
    ASSERT_EQ(
        runFmtune({"build", std::string(FMTUNE_EXAMPLES_DIR) + "/clockwork.tune", "-o", target})
            .status,
        0);
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    if (otherOwner) {
        EXPECT_EQ(after.st_uid, 65534u);
        EXPECT_EQ(after.st_gid, 65534u);
    }
}

// A command never writes over what it reads, nor one of its outputs over another, however the
// two are named: it refuses in one line, status 1, before anything is written. In the cases "@"
// is the folder the files are in.
struct SameFile {
    const char* name;
    void (*setUp)(const std::string& folder);
    std::vector<std::string> args;
    std::string said;  // "OUT: the same file as IN (ROLE"
};

std::string inFolder(std::string text, const std::string& folder) {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, folder);
        at += folder.size();
    }
    return text;
}

// Every file of the folder and of its stems folder, with its bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> everyFile(const std::string& folder) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const std::string& within : {std::string(), std::string("st/")}) {
        for (const std::string& name : filesIn(folder + "/" + within)) {
            if (!S_ISDIR(modeOf(folder + "/" + within + name))) {
                files.emplace_back(within + name, readFile(folder + "/" + within + name));
            }
        }
    }
    return files;
}

void PrintTo(const SameFile& c, std::ostream* out) {
    *out << c.name;
}

class SameFileOutputs : public ::testing::TestWithParam<SameFile> {};

TEST_P(SameFileOutputs, AreRefusedBeforeAnythingIsWritten) {
    const SameFile& c = GetParam();
    ScratchDirectory scratch;
    const std::string& folder = scratch.path();
    ::mkdir(scratch.file("st").c_str(), 0777);
    writeFile(scratch.file("a.tune"),
              readFile(std::string(FMTUNE_EXAMPLES_DIR) + "/clockwork.tune"));
    ASSERT_EQ(runFmtune({"build", scratch.file("a.tune"), "-o", scratch.file("a.bin")}).status, 0);
    writeFile(scratch.file("mix.wav"), {1, 2, 3});
    c.setUp(folder);
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        args.push_back(inFolder(arg, folder));
    }
    const auto before = everyFile(folder);
    const ProcessResult result = runFmtune(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(inFolder(c.said, folder) + "): nothing is written\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(everyFile(folder) == before) << "every file as it was";
}

void noMore(const std::string&) {}

INSTANTIATE_TEST_SUITE_P(
    BuildExportRenderAndStems, SameFileOutputs,
    ::testing::Values(
        SameFile{"BuildOverItsSource",
                 noMore,
                 {"build", "@/a.tune", "-o", "@/a.tune"},
                 "@/a.tune: the same file as @/a.tune (the source"},
        SameFile{"BuildOverItsSourceNamedWithDotSlash",
                 noMore,
                 {"build", "@/a.tune", "-o", "@/./a.tune"},
                 "@/./a.tune: the same file as @/a.tune (the source"},
        SameFile{"BuildOverALinkToItsSource",
                 [](const std::string& f) { ::symlink("a.tune", (f + "/l.tune").c_str()); },
                 {"build", "@/a.tune", "-o", "@/l.tune"},
                 "@/l.tune: the same file as @/a.tune (the source"},
        SameFile{
            "BuildOverAHardLinkOfItsSource",
            [](const std::string& f) { ::link((f + "/a.tune").c_str(), (f + "/h.tune").c_str()); },
            {"build", "@/h.tune", "-o", "@/a.tune"},
            "@/a.tune: the same file as @/h.tune (the source"},
        SameFile{"ExportOverItsImage",
                 noMore,
                 {"export", "@/a.bin", "-o", "@/a.bin"},
                 "@/a.bin: the same file as @/a.bin (the tune"},
        SameFile{"ExportOverALinkToItsSource",
                 [](const std::string& f) { ::symlink("a.tune", (f + "/l.vgm").c_str()); },
                 {"export", "@/a.tune", "-o", "@/l.vgm"},
                 "@/l.vgm: the same file as @/a.tune (the tune"},
        SameFile{"RenderOverItsTune",
                 [](const std::string& f) { writeFile(f + "/t.wav", readFile(f + "/a.bin")); },
                 {"render", "@/t.wav", "--length", "0.1", "-o", "@/t.wav"},
                 "@/t.wav: the same file as @/t.wav (the tune"},
        SameFile{"AStemLinkedToTheMix",
                 [](const std::string& f) {
                     ::symlink("../mix.wav", (f + "/st/channel-1.wav").c_str());
                 },
                 {"render", "@/a.tune", "--length", "0.1", "-o", "@/mix.wav", "--stems", "@/st"},
                 "@/st/channel-1.wav: the same file as @/mix.wav (the mix"},
        SameFile{"AMixNamedAsAStem",
                 noMore,
                 {"render", "@/a.tune", "--length", "0.1", "-o", "@/st/channel-2.wav", "--stems",
                  "@/st"},
                 "@/st/channel-2.wav: the same file as @/st/channel-2.wav (the mix"},
        SameFile{"TwoStemsThatAreOneFile",
                 [](const std::string& f) {
                     writeFile(f + "/st/channel-1.wav", {4, 5, 6});
                     ::link((f + "/st/channel-1.wav").c_str(), (f + "/st/channel-3.wav").c_str());
                 },
                 {"render", "@/a.tune", "--length", "0.1", "-o", "@/mix.wav", "--stems", "@/st"},
                 "@/st/channel-3.wav: the same file as @/st/channel-1.wav (the stem of channel "
                 "1"}),
    [](const ::testing::TestParamInfo<SameFile>& tested) {
        return std::string(tested.param.name);
    });

TEST(OutputTargets, ALinkStaysAndTheFileItNamesIsReplaced) {
    ScratchDirectory scratch;
    ::mkdir(scratch.file("real").c_str(), 0777);
    writeFile(scratch.file("real/out.vgm"), {1});
    ASSERT_EQ(::symlink("real/out.vgm", scratch.file("link.vgm").c_str()), 0);
    ASSERT_EQ(::symlink("real/new.vgm", scratch.file("dangling.vgm").c_str()), 0);

    ASSERT_EQ(runFmtune({"export", "-o", scratch.file("link.vgm")}).status, 0);
    ASSERT_EQ(runFmtune({"export", "-o", scratch.file("dangling.vgm")}).status, 0);
    EXPECT_TRUE(S_ISLNK(modeOf(scratch.file("link.vgm"))));
    EXPECT_TRUE(S_ISLNK(modeOf(scratch.file("dangling.vgm"))));
    EXPECT_EQ(readFile(scratch.file("real/out.vgm")), builtInLog());
    EXPECT_EQ(readFile(scratch.file("real/new.vgm")), builtInLog());
    EXPECT_EQ(filesIn(scratch.file("real")), (std::vector<std::string>{"new.vgm", "out.vgm"}));
}

TEST(OutputTargets, DevicesAndFifosAreWrittenNeverReplaced) {
    // A device that takes everything, and one that takes nothing.
    const ProcessResult toNull = runFmtune({"export", "-o", "/dev/null"});
    EXPECT_EQ(toNull.status, 0) << toNull.err;
    EXPECT_TRUE(S_ISCHR(modeOf("/dev/null")));
    const ProcessResult toFull = runFmtune({"export", "-o", "/dev/full"});
    EXPECT_EQ(toFull.status, 1);
    EXPECT_NE(toFull.err.find("/dev/full: cannot write: No space left on device"),
              std::string::npos)
        << toFull.err;
    EXPECT_TRUE(S_ISCHR(modeOf("/dev/full")));

    ScratchDirectory scratch;
    const std::string fifo = scratch.file("pipe.vgm");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody reads: refused at once rather than left waiting.
    const ProcessResult unread = runFmtune({"export", "-o", fifo});
    EXPECT_EQ(unread.status, 1);
    EXPECT_NE(unread.err.find("nothing reads the FIFO"), std::string::npos) << unread.err;
    // The reader opens first, as a program reading a pipe does: opened without waiting, it is
    // there before fmtune looks. The reading end that waits for fmtune to open, and reads to its
    // end, is another; the log is more than the pipe holds, so fmtune cannot be done before it.
    const int waiting = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(waiting, 0);
    std::vector<uint8_t> got;
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        uint8_t buffer[65536];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
            got.insert(got.end(), buffer, buffer + n);
        }
        ::close(fd);
    });
    const ProcessResult written = runFmtune({"export", "-o", fifo});
    EXPECT_EQ(written.status, 0) << written.err;
    if (written.status != 0) {
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // lets the reader go
    }
    reader.join();
    ::close(waiting);
    EXPECT_EQ(got, builtInLog());
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
}

TEST(OutputTargets, DirectoriesAndSocketsAreRefusedAndStandardOutputIsADash) {
    ScratchDirectory scratch;
    ::mkdir(scratch.file("dir.vgm").c_str(), 0777);
    const ProcessResult toDirectory = runFmtune({"export", "-o", scratch.file("dir.vgm")});
    EXPECT_EQ(toDirectory.status, 1);
    EXPECT_NE(toDirectory.err.find("it is a directory"), std::string::npos) << toDirectory.err;

    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = scratch.file("s.vgm");
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const ProcessResult toSocket = runFmtune({"export", "-o", path});
    EXPECT_EQ(toSocket.status, 1);
    EXPECT_NE(toSocket.err.find("it is a socket"), std::string::npos) << toSocket.err;
    ::close(sock);

    const ProcessResult toOut = runFmtune({"export", "-o", "-"});
    EXPECT_EQ(toOut.status, 0) << toOut.err;
    EXPECT_EQ(std::vector<uint8_t>(toOut.out.begin(), toOut.out.end()), builtInLog());
    EXPECT_EQ(filesIn(scratch.path()), (std::vector<std::string>{"dir.vgm", "s.vgm"}))
        << "no file named -";
}

// A killed run's temporary file carries its process number; the next run into the folder
// removes it, and leaves one of a process that still runs.
TEST(OutputTargets, AKilledRunsLeftoversAreRemovedByTheNextRun) {
    ScratchDirectory scratch;
    // A process number past any that Linux hands out (4194304 at most): no process has it.
    const long dead = 4194305;
    const std::string stale = scratch.file(".out.vgm.partial-" + std::to_string(dead) + "-aaaaaa");
    const std::string live =
        scratch.file(".out.vgm.partial-" + std::to_string(::getpid()) + "-bbbbbb");
    const std::string unrelated =
        scratch.file(".other.vgm.partial-" + std::to_string(dead) + "-cccccc");
    writeFile(stale, {1});
    writeFile(live, {2});
    writeFile(unrelated, {3});
    ASSERT_EQ(runFmtune({"export", "-o", scratch.file("out.vgm")}).status, 0);
    EXPECT_EQ(filesIn(scratch.path()),
              (std::vector<std::string>{
                  ".other.vgm.partial-" + std::to_string(dead) + "-cccccc",
                  ".out.vgm.partial-" + std::to_string(::getpid()) + "-bbbbbb", "out.vgm"}));
}

}  // namespace
