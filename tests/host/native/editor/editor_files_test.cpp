// The editor's files: what opens as source and what is refused, where the recovery file lives,
// and a save that cannot be written (a full disk, a folder it may not write) leaving the old file
// as it was, with the reason.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "editing/commands/new_tune.h"
#include "host/native/editor/source_files.h"
#include "tests/host/native/support/fmtune_process.h"

namespace {

std::string textOf(const std::string& path) {
    const std::vector<uint8_t> bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(EditorFiles, SourceOpensFaultsAndAllAndImagesAndLogsAreRefused) {
    ScratchDirectory files;
    const OpenedSource fresh = openSource(files.file("new.tune"));
    EXPECT_FALSE(fresh.refusal);
    EXPECT_FALSE(fresh.exists);
    EXPECT_EQ(fresh.text, editing::newTuneText());

    const std::string faulty = "; a first line\nnot a keyword at all\n";
    writeFile(files.file("faulty.txt"), std::vector<uint8_t>(faulty.begin(), faulty.end()));
    const OpenedSource opened = openSource(files.file("faulty.txt"));
    EXPECT_FALSE(opened.refusal) << opened.refusal.reason;
    EXPECT_EQ(opened.text, faulty);

    ASSERT_EQ(runFmtune({"image", "-o", files.file("tune.bin")}).status, 0);
    ASSERT_EQ(runFmtune({"export", "-o", files.file("tune.vgm")}).status, 0);
    EXPECT_NE(
        openSource(files.file("tune.bin")).refusal.reason.find("a tune image, not tune source"),
        std::string::npos);
    EXPECT_NE(openSource(files.file("tune.vgm")).refusal.reason.find("a register log"),
              std::string::npos);
    EXPECT_NE(openSource(files.path()).refusal.reason.find("a folder"), std::string::npos);
}

TEST(EditorFiles, TheRecoveryFileLivesBesideTheSourceOrInTheStateFolder) {
    EXPECT_EQ(RecoveryFile("songs/song.tune").path(), "songs/.song.tune.fmtune-recovery");
    EXPECT_EQ(RecoveryFile("song.tune").path(), ".song.tune.fmtune-recovery");
    ScratchDirectory state;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    const RecoveryFile unnamed("");
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(unnamed.path(), state.path() + "/fmtune/untitled.tune.fmtune-recovery");
    EXPECT_FALSE(unnamed.left());
    RecoveryFile written(unnamed.path().substr(0, unnamed.path().rfind('/')) + "/x.tune");
    ASSERT_FALSE(written.write("tune\n"));
    EXPECT_EQ(written.left(), std::string("tune\n"));
    written.remove();
    EXPECT_FALSE(written.left());
}

// Runs `save` in a child process set up by `limit`, and hands back the refusal's reason.
std::string saveInChild(const std::string& path, const std::string& text,
                        void (*limit)(const std::string& path)) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        limit(path);
        const std::string reason = saveSource(path, text).reason;
        (void)!::write(pipeEnds[1], reason.data(), reason.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string reason;
    char buffer[512];
    ssize_t got = 0;
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        reason.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return reason;
}

// A disk that fills up after a few hundred bytes: writes past it fail as a full disk's do.
void smallDisk(const std::string&) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{300, 300};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// A folder that may not be written: as someone else than its owner, who alone may.
void foreignFolder(const std::string& path) {
    ::chmod(path.substr(0, path.rfind('/')).c_str(), 0755);
    if (::geteuid() == 0 && ::setuid(65534) != 0) {
        ::_exit(1);
    }
    if (::geteuid() != 0) {
        ::chmod(path.substr(0, path.rfind('/')).c_str(), 0555);
    }
}

TEST(EditorFiles, ASaveThatCannotBeWrittenKeepsTheOldFileAndSaysWhy) {
    const std::string longer = editing::newTuneText() + std::string(2000, ';') + "\n";
    struct Case {
        const char* what;
        void (*limit)(const std::string&);
        const char* reason;
    };
    const Case cases[] = {
        {"a full disk", smallDisk, "cannot write: File too large"},
        {"a folder that may not be written", foreignFolder, "cannot create: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory files;
        const std::string song = files.file("song.tune");
        const std::string old = "tune\n; the old text\n";
        writeFile(song, std::vector<uint8_t>(old.begin(), old.end()));
        const std::string reason = saveInChild(song, longer, c.limit);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(reason.find(song), 0u) << reason;
        EXPECT_EQ(textOf(song), old);
        EXPECT_EQ(filesIn(files.path()), std::vector<std::string>{"song.tune"});
    }
}

}  // namespace
