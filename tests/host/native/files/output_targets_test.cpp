// What an output does to what stands at its path: a file is replaced whole with its permissions
// kept, a link stays a link, a device or FIFO is written and never replaced, a directory or a
// socket is refused, "-" is standard output; and what a killed run left beside a target goes.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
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
    const std::string other = scratch.file("other-name.vgm");
    ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);

    ASSERT_EQ(runFmtune({"export", "-o", target}).status, 0);
    EXPECT_EQ(readFile(target), builtInLog());
    EXPECT_EQ(modeOf(target) & 07777, 0600u);
    // A new file took the name: the old file's other names keep the old bytes.
    EXPECT_EQ(readFile(other), (std::vector<uint8_t>{1, 2, 3}));
}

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
    // The reader opens first, as a program reading a pipe does.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(runFmtune({"export", "-o", fifo}).status, 0);
    reader.join();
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
