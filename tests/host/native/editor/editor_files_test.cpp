// The editor's files: what opens as source and what is refused (by source's limit too), where the
// recovery file and the lock live, the recovery file private and taken only when it is the user's
// own, one editor per file, another writer's change told from a touch, saves that keep what the
// file was (owner, group, mode, hard links), and a save that cannot be written (a full disk, a
// folder it may not write) leaving the old file as it was, with the reason.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "editing/commands/new_tune.h"
#include "host/native/editor/edit_lock.h"
#include "host/native/editor/edited_file.h"
#include "host/native/editor/recovery_file.h"
#include "host/native/editor/source_files.h"
#include "host/native/files/output_file.h"
#include "tests/host/native/support/fmtune_process.h"

namespace {

// A uid and gid no file of the test's own has: what another user's file is owned by.
constexpr uid_t otherUser = 65534;
constexpr gid_t otherGroup = 65534;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct stat statusOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
}

bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Points XDG_STATE_HOME at a folder of the test's own while it lives.
class StateFolder {
  public:
    StateFolder() { ::setenv("XDG_STATE_HOME", folder_.path().c_str(), 1); }
    ~StateFolder() { ::unsetenv("XDG_STATE_HOME"); }
    std::string file(const std::string& name) const { return folder_.file("fmtune/" + name); }
    const std::string& path() const { return folder_.path(); }

  private:
    ScratchDirectory folder_;
};

// Runs `work` in a child process and hands back what it returns; `work` may change the child's
// limits or user first.
std::string inChild(const std::function<std::string()>& work) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const std::string said = work();
        (void)!::write(pipeEnds[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string said;
    char buffer[512];
    ssize_t got = 0;
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        said.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return said;
}

// In a child: from here on the user `uid`, who owns nothing of the test's; false when that
// cannot be (only root may).
bool becomeUser(uid_t uid) {
    return ::geteuid() == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
}

TEST(EditorFiles, SourceOpensFaultsAndAllAndImagesLogsAndTheEndlessAreRefused) {
    ScratchDirectory files;
    const OpenedSource fresh = openSource(files.file("new.tune"));
    EXPECT_FALSE(fresh.refusal);
    EXPECT_FALSE(fresh.exists);
    EXPECT_EQ(fresh.text, editing::newTuneText());

    const std::string faulty = "; a first line\nnot a keyword at all\n";
    writeText(files.file("faulty.txt"), faulty);
    const OpenedSource opened = openSource(files.file("faulty.txt"));
    EXPECT_FALSE(opened.refusal) << opened.refusal.reason;
    EXPECT_EQ(opened.text, faulty);

    ASSERT_EQ(runFmtune({"image", "-o", files.file("tune.bin")}).status, 0);
    ASSERT_EQ(runFmtune({"export", "-o", files.file("tune.vgm")}).status, 0);
    writeText(files.file("huge.tune"), std::string((size_t{4} << 20) + 1, ';'));
    const struct {
        std::string path;
        const char* reason;
    } refused[] = {
        {files.file("tune.bin"), "a tune image, not tune source"},
        {files.file("tune.vgm"), "a register log"},
        {files.path(), "a folder"},
        {files.file("huge.tune"), "too large: 4194305 bytes, where tune source holds at most"},
        // A device that never ends is read up to source's limit, not until memory runs out.
        {"/dev/zero", "/dev/zero: too large: more than 4194304 bytes, where tune source holds"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path);
        const Refusal refusal = openSource(c.path).refusal;
        EXPECT_TRUE(contains(refusal.reason, c.reason)) << refusal.reason;
    }
}

TEST(EditorFiles, RecoveryAndLockLiveBesideTheFileElseInTheStateFolder) {
    StateFolder state;
    ScratchDirectory files;
    const std::string song = files.file("song.tune");
    const struct {
        std::string target;
        int untitled;
        std::string base;
    } cases[] = {
        {song, 1, files.file(".song.tune")},
        {"", 1, state.file("untitled.tune")},
        {"", 2, state.file("untitled-2.tune")},
        // A device saved to gets nothing beside it.
        {"/dev/null", 1, state.file("%dev%null")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const EditPlaces places = editPlaces(c.target, c.untitled);
        EXPECT_EQ(places.recovery, c.base + ".fmtune-recovery");
        EXPECT_EQ(places.lock, c.base + ".fmtune-lock");
    }
    // A folder the user may not write: someone else's, shown as a user who is not its owner.
    ASSERT_EQ(::chmod(state.path().c_str(), 0777), 0);
    ::mkdir(state.file("").c_str(), 0777);
    ASSERT_EQ(::chmod(state.file("").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(files.path().c_str(), 0755), 0);
    const std::string place = inChild([&] {
        return becomeUser(otherUser) ? editPlaces(song).recovery : std::string("not root");
    });
    if (place == "not root") {
        GTEST_SKIP() << "a folder of another user's needs root to be shown";
    }
    std::string flat = files.path() + "/song.tune";
    for (char& c : flat) {
        c = c == '/' ? '%' : c;
    }
    EXPECT_EQ(place, state.file(flat + ".fmtune-recovery"));
}

// Private whatever the umask, and never more than the source gives.
TEST(EditorFiles, TheRecoveryFileIs0600OrNarrowerAsTheSourceIs) {
    ScratchDirectory files;
    const mode_t mask = ::umask(0);
    const struct {
        int source;
        mode_t recovery;
    } cases[] = {{-1, 0600},   {0644, 0600}, {0640, 0600}, {0666, 0600},
                 {0600, 0600}, {0444, 0400}, {0400, 0400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        RecoveryFile recovery(files.file(".song.tune.fmtune-recovery"), c.source);
        ASSERT_FALSE(recovery.write("tune\n")) << recovery.write("tune\n").reason;
        EXPECT_EQ(statusOf(recovery.path()).st_mode & 07777, c.recovery);
        EXPECT_EQ(recovery.left().text, std::string("tune\n"));
        // A second text replaces the first under the same mode.
        ASSERT_FALSE(recovery.write("tune\n; more\n"));
        EXPECT_EQ(statusOf(recovery.path()).st_mode & 07777, c.recovery);
        EXPECT_EQ(recovery.left().text, std::string("tune\n; more\n"));
        recovery.remove();
        EXPECT_FALSE(exists(recovery.path()));
    }
    ::umask(mask);
}

// What a neighbour may put where the recovery file goes is never followed, read, replaced or
// removed: each is refused in one line that says what it is.
TEST(EditorFiles, OnlyARegularFileOfTheUserIsTakenAsTheRecoveryFile) {
    struct Case {
        const char* what;
        // Puts it at `at`; false when this user cannot.
        std::function<bool(const std::string& at, const std::string& victim)> plant;
        const char* reason;
        bool written;  // a write goes through, replacing it
    };
    const Case cases[] = {
        {"a link to the user's file",
         [](const std::string& at, const std::string& victim) {
             return ::symlink(victim.c_str(), at.c_str()) == 0;
         },
         "not a file of yours but a symbolic link, left as it is", false},
        {"a link to an endless device",
         [](const std::string& at, const std::string&) {
             return ::symlink("/dev/zero", at.c_str()) == 0;
         },
         "not a file of yours but a symbolic link", false},
        {"a FIFO",
         [](const std::string& at, const std::string&) { return ::mkfifo(at.c_str(), 0666) == 0; },
         "not a file of yours but a FIFO", false},
        {"a folder",
         [](const std::string& at, const std::string&) { return ::mkdir(at.c_str(), 0777) == 0; },
         "not a file of yours but a folder", false},
        {"another user's file",
         [](const std::string& at, const std::string&) {
             writeText(at, "tune\n; planted\n");
             return ::chown(at.c_str(), otherUser, otherGroup) == 0 &&
                    statusOf(at).st_uid != ::geteuid();
         },
         "not a file of yours but a file of ", false},
        {"the user's own, too large to be source",
         [](const std::string& at, const std::string&) {
             writeText(at, std::string((size_t{4} << 20) + 10, ';'));
             return true;
         },
         "too large: 4194314 bytes, where tune source holds at most 4194304", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory files;
        const std::string victim = files.file("victim");
        writeText(victim, "the user's own words\n");
        RecoveryFile recovery(files.file(".song.tune.fmtune-recovery"), 0644);
        if (!c.plant(recovery.path(), victim)) {
            std::cout << "not shown, as only root can: " << c.what << "\n";
            continue;
        }
        const struct stat planted = statusOf(recovery.path());
        const LeftRecovery left = recovery.left();
        EXPECT_FALSE(left.text);
        EXPECT_TRUE(contains(left.refusal.reason, recovery.path() + ": " + c.reason))
            << left.refusal.reason;
        EXPECT_EQ(left.refusal.reason.find('\n'), std::string::npos);
        EXPECT_EQ(!recovery.write("tune\n"), c.written) << recovery.write("tune\n").reason;
        if (!c.written) {
            recovery.remove();
            EXPECT_EQ(statusOf(recovery.path()).st_ino, planted.st_ino) << "left as it is";
            EXPECT_EQ(statusOf(recovery.path()).st_mode, planted.st_mode);
        }
        EXPECT_EQ(textOf(victim), "the user's own words\n");
    }
}

TEST(EditorFiles, OneEditorHoldsALockAndTheNextLearnsWhoOrTakesOneLeftBehind) {
    ScratchDirectory files;
    const std::string path = files.file(".song.tune.fmtune-lock");
    {
        EditLock first(path);
        ASSERT_TRUE(first.held()) << first.refusal().reason;
        // A second editor, here another open of the same file, does not get it.
        const EditLock second(path);
        EXPECT_FALSE(second.held());
        EXPECT_FALSE(second.refusal());
        EXPECT_TRUE(contains(second.heldBy(), " in process " + std::to_string(::getpid())))
            << second.heldBy();
    }
    EXPECT_FALSE(exists(path)) << "gone with its holder";

    // One left by an editor that is gone holds no flock: taken over, whoever it names.
    writeText(path, "fmtune edit\nprocess 4194305\nuser someone\nhost elsewhere\n");
    {
        const EditLock taken(path);
        EXPECT_TRUE(taken.held()) << taken.refusal().reason << taken.heldBy();
        EXPECT_TRUE(contains(textOf(path), "process " + std::to_string(::getpid())))
            << textOf(path);
    }
    // One of another user's, left behind, goes and a new one is made.
    writeText(path, "fmtune edit\nprocess 4194305\nuser someone\n");
    if (::chown(path.c_str(), otherUser, otherGroup) == 0) {
        const EditLock taken(path);
        EXPECT_TRUE(taken.held()) << taken.refusal().reason << taken.heldBy();
        EXPECT_EQ(statusOf(path).st_uid, ::geteuid());
    }
    ::unlink(path.c_str());

    // A link planted at the lock's place is neither followed nor removed.
    const std::string victim = files.file("victim");
    writeText(victim, "the user's own words\n");
    ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    const EditLock refused(path);
    EXPECT_FALSE(refused.held());
    EXPECT_TRUE(contains(refused.refusal().reason, "not a file of yours but a symbolic link"))
        << refused.refusal().reason;
    EXPECT_EQ(textOf(victim), "the user's own words\n");
    EXPECT_TRUE(S_ISLNK(statusOf(path).st_mode));
}

// A touch or a save of the same text is no change; another text, a file put in its place, a
// link put at its name or its removal is, and is seen without reading the file at every look.
TEST(EditorFiles, AnotherWritersChangeIsToldFromATouch) {
    StateFolder state;
    ScratchDirectory files;
    const std::string song = files.file("song.tune");
    const std::string text = editing::newTuneText();
    writeText(song, text);
    const OpenedSource opened = openSource(song);
    ASSERT_FALSE(opened.refusal);
    EditedFile file(song, opened);
    ASSERT_FALSE(file.refusal());
    using OnDisk = EditedFile::OnDisk;
    EXPECT_EQ(file.onDisk(), OnDisk::AsRead);

    const timespec later[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    ASSERT_EQ(::utimensat(AT_FDCWD, song.c_str(), later, 0), 0);
    EXPECT_EQ(file.onDisk(), OnDisk::AsRead) << "touched";
    writeText(files.file("same.tune"), text);
    ASSERT_EQ(::rename(files.file("same.tune").c_str(), song.c_str()), 0);
    EXPECT_EQ(file.onDisk(), OnDisk::AsRead) << "the same text saved by another editor";

    writeText(song, text + "; x\n");
    EXPECT_EQ(file.onDisk(), OnDisk::Changed);
    std::string reloaded;
    ASSERT_FALSE(file.reload(reloaded));
    EXPECT_EQ(reloaded, text + "; x\n");
    EXPECT_EQ(file.onDisk(), OnDisk::AsRead);

    ASSERT_EQ(::unlink(song.c_str()), 0);
    ASSERT_EQ(::symlink(files.file("elsewhere.tune").c_str(), song.c_str()), 0);
    writeText(files.file("elsewhere.tune"), text + "; x\n");
    EXPECT_EQ(file.onDisk(), OnDisk::Changed) << "a link where the file was";
    ASSERT_EQ(::unlink(song.c_str()), 0);
    EXPECT_EQ(file.onDisk(), OnDisk::Removed);
    ASSERT_FALSE(file.save(text));
    EXPECT_EQ(file.onDisk(), OnDisk::AsRead);
    EXPECT_EQ(textOf(song), text);
}

// Where no lock can be made (here a state folder under a file), the editor still edits, keeping
// no recovery file, and says why.
TEST(EditorFiles, WithNowhereForALockANewTuneIsEditedWithoutARecoveryFile) {
    ScratchDirectory files;
    writeText(files.file("not-a-folder"), "x");
    ::setenv("XDG_STATE_HOME", files.file("not-a-folder").c_str(), 1);
    EditedFile file("", openSource(""));
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_FALSE(file.refusal());
    EXPECT_TRUE(file.heldBy().empty());
    EXPECT_TRUE(contains(file.unkept().reason,
                         "untitled.tune.fmtune-lock: cannot create: Not a "
                         "directory"))
        << file.unkept().reason;
    EXPECT_FALSE(file.recovery().keeps());
    EXPECT_FALSE(file.keep("tune\n"));
    EXPECT_EQ(filesIn(files.path()), std::vector<std::string>{"not-a-folder"});
}

// What killed saves left beside the file and beside its recovery file goes when its next editor
// starts; what a live process is writing stays.
TEST(EditorFiles, AnEditorsStartRemovesWhatKilledSavesLeft) {
    StateFolder state;
    ScratchDirectory files;
    const std::string song = files.file("song.tune");
    writeText(song, editing::newTuneText());
    const std::string dead = std::to_string(4194305);  // past any process number Linux gives
    const std::string live = std::to_string(::getpid());
    for (const std::string& name : {".song.tune.partial-" + dead + "-aaaaaa",
                                    "..song.tune.fmtune-recovery.partial-" + dead + "-bbbbbb",
                                    ".song.tune.partial-" + live + "-cccccc"}) {
        writeText(files.file(name), "partial");
    }
    const EditedFile file(song, openSource(song));
    ASSERT_FALSE(file.refusal());
    EXPECT_EQ(filesIn(files.path()),
              (std::vector<std::string>{".song.tune.fmtune-lock",
                                        ".song.tune.partial-" + live + "-cccccc", "song.tune"}));
}

// Saved as a device, the text goes to the device, and nothing is made beside it.
TEST(EditorFiles, SavedAsADeviceTheRecoveryFileGoesToTheStateFolder) {
    StateFolder state;
    ScratchDirectory files;
    const std::string song = files.file("song.tune");
    writeText(song, editing::newTuneText());
    EditedFile file(song, openSource(song));
    ASSERT_FALSE(file.saveAs("/dev/null", "tune\n")) << file.saveAs("/dev/null", "tune\n").reason;
    EXPECT_EQ(file.path(), "/dev/null");
    ASSERT_FALSE(file.keep("tune\n; changed\n"));
    EXPECT_EQ(file.recovery().path(), state.file("%dev%null.fmtune-recovery"));
    EXPECT_EQ(textOf(file.recovery().path()), "tune\n; changed\n");
    EXPECT_FALSE(exists("/dev/.null.fmtune-recovery"));
    EXPECT_FALSE(exists("/dev/.null.fmtune-lock"));
    EXPECT_EQ(filesIn(files.path()), std::vector<std::string>{"song.tune"}) << "song's lock gone";
}

// A save keeps what the file was: its mode, its owner and group where the user may give them (root
// always), and its hard links, which see the new text. A file the rename would not keep so, one
// with other names or an owner the user cannot give, is written in place once its new text is
// whole beside it.
TEST(EditorFiles, ASaveKeepsTheFilesModeOwnerGroupAndHardLinks) {
    struct Case {
        const char* what;
        bool hardLink;
        bool otherOwner;   // owned by another user, whose file this one may write
        bool asOtherUser;  // saved by a user who cannot give the file its owner
        bool sameInode;    // written in place
    };
    const Case cases[] = {
        {"a file of the user's own", false, false, false, false},
        {"a file with another name", true, false, false, true},
        {"another user's file, saved by root", false, true, false, false},
        {"another user's file with another name, saved by root", true, true, false, true},
        {"another user's file, saved by one who cannot give it its owner", false, true, true, true},
    };
    const std::string text = editing::newTuneText() + "; saved\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory files;
        ASSERT_EQ(::chmod(files.path().c_str(), 0777), 0);
        const std::string song = files.file("song.tune");
        writeText(song, "tune\n; the old text\n");
        ASSERT_EQ(::chmod(song.c_str(), c.asOtherUser ? 0666 : 0640), 0);
        if (c.hardLink) {
            ASSERT_EQ(::link(song.c_str(), files.file("other-name.tune").c_str()), 0);
        }
        if (c.otherOwner && ::chown(song.c_str(), otherUser, otherGroup) != 0) {
            std::cout << "not shown, as only root can: " << c.what << "\n";
            continue;
        }
        const struct stat before = statusOf(song);
        const std::string said = inChild([&] {
            if (c.asOtherUser && !becomeUser(otherUser + 1)) {
                return std::string("cannot become another user");
            }
            return saveSource(song, text).reason;
        });
        EXPECT_EQ(said, "");
        const struct stat after = statusOf(song);
        EXPECT_EQ(textOf(song), text);
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_ino == before.st_ino, c.sameInode);
        if (c.hardLink) {
            EXPECT_EQ(textOf(files.file("other-name.tune")), text);
        }
        EXPECT_EQ(filesIn(files.path()).size(), c.hardLink ? 2u : 1u) << "nothing left beside";
    }
}

// A disk that fills up after a few hundred bytes: writes past it fail as a full disk's do.
void smallDisk() {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{300, 300};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// A folder that may not be written: as someone else than its owner, who alone may.
void foreignFolder(const std::string& folder) {
    ::chmod(folder.c_str(), 0755);
    if (::geteuid() == 0 && ::setuid(otherUser) != 0) {
        ::_exit(1);
    }
    if (::geteuid() != 0) {
        ::chmod(folder.c_str(), 0555);
    }
}

// In place, the disk fills up only once the new text is whole beside the file: as the file grows
// over its old size.
std::string saveFillingTheDiskInPlace(const std::string& song, const std::string& text) {
    OutputRule rule;
    rule.followLinks = false;
    OutputFile file(song, rule);
    Refusal refusal = file.create();
    if (!refusal) {
        refusal = file.write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    smallDisk();
    return (refusal ? refusal : file.commit()).reason;
}

TEST(EditorFiles, ASaveThatCannotBeWrittenKeepsTheOldFileAndSaysWhy) {
    const std::string longer = editing::newTuneText() + std::string(2000, ';') + "\n";
    struct Case {
        const char* what;
        bool hardLink;
        std::function<std::string(const std::string& song, const std::string& text)> save;
        const char* reason;
    };
    const auto fullDisk = [](const std::string& song, const std::string& text) {
        smallDisk();
        return saveSource(song, text).reason;
    };
    const Case cases[] = {
        {"a full disk", false, fullDisk, "cannot write: File too large"},
        {"a full disk, the file written in place", true, saveFillingTheDiskInPlace,
         "cannot write: File too large; it is as it was"},
        {"a folder that may not be written", false,
         [](const std::string& song, const std::string& text) {
             foreignFolder(song.substr(0, song.rfind('/')));
             return saveSource(song, text).reason;
         },
         "cannot create: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory files;
        const std::string song = files.file("song.tune");
        const std::string old = "tune\n; the old text\n";
        writeText(song, old);
        std::vector<std::string> names{"song.tune"};
        if (c.hardLink) {
            ASSERT_EQ(::link(song.c_str(), files.file("other-name.tune").c_str()), 0);
            names.insert(names.begin(), "other-name.tune");
        }
        const std::string reason = inChild([&] { return c.save(song, longer); });
        EXPECT_TRUE(contains(reason, c.reason)) << reason;
        EXPECT_EQ(reason.find(song), 0u) << reason;
        EXPECT_EQ(textOf(song), old);
        EXPECT_EQ(filesIn(files.path()), names) << "nothing left beside";
    }
}

}  // namespace
