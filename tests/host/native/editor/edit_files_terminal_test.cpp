// fmtune edit and what it must not lose, on a real pseudo-terminal (tmux): a link planted at any
// place it writes leaves what it names as it was; what it cannot take at the start (an endless
// device, a FIFO, a recovery file that is not the user's) is one line, status 1 and the terminal
// as it was; another writer's change is told at once and a save over it asks; a second editor of
// a file neither offers nor touches the first one's recovery file; save-as asks before it
// replaces a file.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/native/support/fmtune_process.h"
#include "tests/host/native/support/tmux_pane.h"

namespace {

const std::string victimText = "the user's own words\n";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct stat statusOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
}

bool isRegular(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string example() {
    return textOf(std::string(FMTUNE_EXAMPLES_DIR) + "/clockwork.tune");
}

// fmtune edit ARGS in `folder`, with a state folder of its own there; then its status and
// whether the terminal's settings are those it had before. "exec" makes the pane's process
// fmtune's.
std::string editor(const ScratchDirectory& folder, const std::string& args, bool exec = false) {
    const std::string run =
        "env TERM=xterm SDL_AUDIODRIVER=dummy XDG_STATE_HOME=" + folder.file("state") + " " +
        FMTUNE_BINARY + " edit " + args;
    if (exec) {
        return "cd " + folder.path() + " && exec " + run;
    }
    return "cd " + folder.path() + " && before=$(stty -g); " + run +
           "; echo fmtune-ended-$?; [ \"$before\" = \"$(stty -g)\" ] && echo terminal-as-it-was";
}

bool shows(const TmuxPane& pane, const std::string& part, double seconds = 10) {
    return pane.waitFor([&](const std::string& s) { return contains(s, part); }, seconds);
}

// Ends the editor by its keys, dropping what is not saved.
bool endEditor(const TmuxPane& pane) {
    pane.keys("C-q");
    pane.waitFor(
        [](const std::string& s) {
            return contains(s, "unsaved changes") || contains(s, "fmtune-ended-");
        },
        10);
    if (contains(pane.screen(), "unsaved changes")) {
        pane.type("d");
    }
    return shows(pane, "fmtune-ended-0");
}

// Opens the example as a.tune and types a note (C-5 on channel 5, row 00), which writes the
// recovery file.
bool editWithOneNote(const ScratchDirectory& folder, const TmuxPane& pane) {
    if (!shows(pane, "builds")) {
        return false;
    }
    pane.keys("Tab Tab Tab Tab");
    pane.type("q");
    return pane.waitFor(
        [&](const std::string&) { return isRegular(folder.file(".a.tune.fmtune-recovery")); }, 10);
}

// A case's name is its test's name.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& tested) {
    return tested.param.name;
}

#define SKIP_WITHOUT_TMUX()                      \
    if (run("command -v tmux").empty()) {        \
        GTEST_SKIP() << "tmux is not installed"; \
    }

// A link planted at a place the editor writes, before it starts or while it runs, and the keys
// that then make it write there: what the link names stays as it was, and the editor says why
// it did not write.
struct PlantedLink {
    const char* name;
    const char* args;       // to fmtune edit, in the folder
    const char* plantedAt;  // in the folder
    bool beforeStart;
    // Key scripts, each followed by what the screen then shows.
    std::vector<std::pair<std::string, std::string>> steps;
    bool linkStays = true;  // false: the name is the editor's to write, and it writes the name
};

void PrintTo(const PlantedLink& c, std::ostream* out) {
    *out << c.name;
}

class PlantedLinks : public ::testing::TestWithParam<PlantedLink> {};

TEST_P(PlantedLinks, LeaveWhatTheyNameAsItWas) {
    SKIP_WITHOUT_TMUX();
    const PlantedLink& c = GetParam();
    ScratchDirectory folder;
    const std::string victim = folder.file("victim");
    writeText(victim, victimText);
    writeText(folder.file("a.tune"), example());
    ::mkdir(folder.file("state").c_str(), 0700);
    ::mkdir(folder.file("state/fmtune").c_str(), 0700);
    const std::string at = folder.file(c.plantedAt);
    const auto plant = [&] {
        ::unlink(at.c_str());
        return ::symlink(victim.c_str(), at.c_str()) == 0;
    };
    if (c.beforeStart) {
        ASSERT_TRUE(plant());
    }
    TmuxPane pane(editor(folder, c.args), 120, 32);
    if (!c.beforeStart) {
        ASSERT_TRUE(editWithOneNote(folder, pane)) << pane.screen();
        ASSERT_TRUE(plant());
    }
    for (const auto& [keys, shown] : c.steps) {
        pane.typeScript(keys);
        ASSERT_TRUE(shows(pane, shown)) << keys << "\n" << pane.screen();
    }
    if (c.beforeStart) {
        EXPECT_TRUE(shows(pane, "fmtune-ended-1")) << pane.screen();
    } else {
        EXPECT_TRUE(endEditor(pane)) << pane.screen();
    }
    EXPECT_EQ(textOf(victim), victimText);
    EXPECT_EQ(statusOf(victim).st_mode & 07777, 0644u);
    if (c.linkStays) {
        EXPECT_TRUE(S_ISLNK(statusOf(at).st_mode)) << "left as it is";
    } else {
        EXPECT_TRUE(isRegular(at));
        EXPECT_TRUE(contains(textOf(at), "| C-5 01 ....")) << "the editor's text at the name";
    }
}

const std::string saveAsB = "<C-g> <bs> <bs> <bs> <bs> <bs> <bs> b.tune <enter>";

INSTANTIATE_TEST_SUITE_P(
    EveryPlaceTheEditorWrites, PlantedLinks,
    ::testing::Values(
        PlantedLink{"TheRecoveryFileBeforeTheStart",
                    "a.tune",
                    ".a.tune.fmtune-recovery",
                    true,
                    {{"",
                      "fmtune edit: .a.tune.fmtune-recovery: not a file of yours but a "
                      "symbolic link, left as it is"}}},
        PlantedLink{"TheLockBeforeTheStart",
                    "a.tune",
                    ".a.tune.fmtune-lock",
                    true,
                    {{"", ".a.tune.fmtune-lock: not a file of yours but a symbolic link"}}},
        PlantedLink{"ANewTunesRecoveryFileInTheStateFolder",
                    "",
                    "state/fmtune/untitled.tune.fmtune-recovery",
                    true,
                    {{"",
                      "untitled.tune.fmtune-recovery: not a file of yours but a symbolic "
                      "link"}}},
        PlantedLink{"TheRecoveryFileWhileEditing",
                    "a.tune",
                    ".a.tune.fmtune-recovery",
                    false,
                    {{"w",
                      "changes are not kept for recovery: .a.tune.fmtune-recovery: not a "
                      "file of yours but a symbolic link"}}},
        PlantedLink{"TheSourcesNameWhileEditing",
                    "a.tune",
                    "a.tune",
                    false,
                    {{"", "a.tune changed on disk: another program wrote it"},
                     {"<C-s>", "a.tune changed on disk: o write over it"},
                     {"o", "saved a.tune"}},
                    false},
        PlantedLink{"TheLockOfANameSavedAs",
                    "a.tune",
                    ".b.tune.fmtune-lock",
                    false,
                    {{saveAsB,
                      "not saved: .b.tune.fmtune-lock: not a file of yours but a "
                      "symbolic link"}}},
        PlantedLink{"TheRecoveryFileOfANameSavedAs",
                    "a.tune",
                    ".b.tune.fmtune-recovery",
                    false,
                    {{saveAsB, "saved b.tune"},
                     {"w", "changes are not kept for recovery: .b.tune.fmtune-recovery"}}}),
    caseName<PlantedLink>);

// What the editor cannot take at its start, named on the command line or found beside the file.
struct StartRefusal {
    const char* name;
    // Makes what is refused in the folder and gives fmtune edit's argument.
    std::function<std::string(const ScratchDirectory&)> setUp;
    const char* line;
};

void PrintTo(const StartRefusal& c, std::ostream* out) {
    *out << c.name;
}

class EditStartRefusals : public ::testing::TestWithParam<StartRefusal> {};

TEST_P(EditStartRefusals, AreOneLineAndStatus1WithTheTerminalAsItWas) {
    SKIP_WITHOUT_TMUX();
    const StartRefusal& c = GetParam();
    ScratchDirectory folder;
    const std::string args = c.setUp(folder);
    if (args.empty()) {
        GTEST_SKIP() << "only root can show this";
    }
    const std::vector<std::string> before = filesIn(folder.path());
    TmuxPane pane(editor(folder, args), 120, 32);
    ASSERT_TRUE(shows(pane, "fmtune-ended-", 40)) << pane.screen();
    const std::string screen = pane.screen();
    const size_t said = screen.find("fmtune edit: " + std::string(c.line));
    ASSERT_NE(said, std::string::npos) << screen;
    EXPECT_EQ(screen.compare(screen.find('\n', said) + 1, 15, "fmtune-ended-1\n"), 0)
        << "one line, then status 1:\n"
        << screen;
    EXPECT_TRUE(shows(pane, "terminal-as-it-was")) << pane.screen();
    EXPECT_EQ(filesIn(folder.path()), before) << "nothing made, nothing removed";
}

std::string besideATune(const ScratchDirectory& folder,
                        const std::function<bool(const std::string&)>& plant) {
    writeText(folder.file("a.tune"), example());
    return plant(folder.file(".a.tune.fmtune-recovery")) ? std::string("a.tune") : std::string();
}

INSTANTIATE_TEST_SUITE_P(
    WhatTheEditorCannotTake, EditStartRefusals,
    ::testing::Values(
        StartRefusal{"AnEndlessDevice", [](const ScratchDirectory&) { return "/dev/zero"; },
                     "/dev/zero: too large: more than 4194304 bytes, where tune source holds at "
                     "most 4194304"},
        StartRefusal{"AFifoNobodyWritesTo",
                     [](const ScratchDirectory& folder) {
                         ::mkfifo(folder.file("fifo.tune").c_str(), 0600);
                         return "fifo.tune";
                     },
                     "fifo.tune: nothing came in 10 s"},
        StartRefusal{"ARecoveryFileLinkedToAnEndlessDevice",
                     [](const ScratchDirectory& folder) {
                         return besideATune(folder, [](const std::string& at) {
                             return ::symlink("/dev/zero", at.c_str()) == 0;
                         });
                     },
                     ".a.tune.fmtune-recovery: not a file of yours but a symbolic link, left as "
                     "it is"},
        StartRefusal{"ARecoveryFileThatIsAFifo",
                     [](const ScratchDirectory& folder) {
                         return besideATune(folder, [](const std::string& at) {
                             return ::mkfifo(at.c_str(), 0600) == 0;
                         });
                     },
                     ".a.tune.fmtune-recovery: not a file of yours but a FIFO, left as it is"},
        StartRefusal{"AnotherUsersRecoveryFile",
                     [](const ScratchDirectory& folder) {
                         return besideATune(folder, [](const std::string& at) {
                             writeText(at, "tune\n; planted\n");
                             return ::chown(at.c_str(), 65534, 65534) == 0;
                         });
                     },
                     ".a.tune.fmtune-recovery: not a file of yours but a file of "},
        StartRefusal{"ARecoveryFileTooLargeForSource",
                     [](const ScratchDirectory& folder) {
                         return besideATune(folder, [](const std::string& at) {
                             writeText(at, std::string(5 << 20, ';'));
                             return true;
                         });
                     },
                     ".a.tune.fmtune-recovery: too large: 5242880 bytes, where tune source holds "
                     "at most 4194304"}),
    caseName<StartRefusal>);

// Another writer appends a line while the editor has a change of its own: the editor says so at
// once, and Ctrl-S asks; each answer keeps what it says it keeps.
struct OtherWriter {
    const char* name;
    const char* answer;  // a key script
    const char* shown;
    bool theirLineKept;  // in a.tune
};

void PrintTo(const OtherWriter& c, std::ostream* out) {
    *out << c.name;
}

class AnotherWritersChange : public ::testing::TestWithParam<OtherWriter> {};

TEST_P(AnotherWritersChange, IsToldAtOnceAndASaveOverItAsks) {
    SKIP_WITHOUT_TMUX();
    const OtherWriter& c = GetParam();
    ScratchDirectory folder;
    const std::string song = folder.file("a.tune");
    writeText(song, example());
    TmuxPane pane(editor(folder, "a.tune"), 130, 32);
    ASSERT_TRUE(editWithOneNote(folder, pane)) << pane.screen();
    writeText(song, example() + "; x\n");
    ASSERT_TRUE(shows(pane, "a.tune changed on disk: another program wrote it")) << pane.screen();
    pane.keys("C-s");
    ASSERT_TRUE(shows(pane,
                      "a.tune changed on disk: o write over it, r reload it (Ctrl-Z undoes "
                      "that), e save elsewhere, other keys: back"))
        << pane.screen();
    pane.typeScript(c.answer);
    ASSERT_TRUE(shows(pane, c.shown)) << pane.screen();
    const std::string saved = textOf(song);
    EXPECT_EQ(contains(saved, "; x\n"), c.theirLineKept) << saved;
    EXPECT_EQ(saved != example() + "; x\n", !c.theirLineKept) << "written only when asked";
    EXPECT_TRUE(endEditor(pane)) << pane.screen();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnotherWritersChange,
    ::testing::Values(OtherWriter{"WriteOverIt", "o", "saved a.tune", false},
                      OtherWriter{"ReloadIt", "r", "reloaded a.tune; Ctrl-Z brings back", true},
                      OtherWriter{"GoBack", "x", "? keys", true},
                      OtherWriter{"SaveElsewhere", "e <bs> <bs> <bs> <bs> <bs> <bs> c.tune <enter>",
                                  "saved c.tune", true}),
    caseName<OtherWriter>);

// A reload is one step that undo takes back: the writer's own change comes back.
TEST(AnotherWritersChange, AReloadIsUndoneByCtrlZ) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory folder;
    writeText(folder.file("a.tune"), example());
    TmuxPane pane(editor(folder, "a.tune"), 130, 32);
    ASSERT_TRUE(editWithOneNote(folder, pane)) << pane.screen();
    ASSERT_TRUE(shows(pane, "|C-5 01 ....")) << pane.screen();
    writeText(folder.file("a.tune"), example() + "; x\n");
    ASSERT_TRUE(shows(pane, "changed on disk")) << pane.screen();
    pane.keys("C-s");
    pane.type("r");
    ASSERT_TRUE(shows(pane, "reloaded a.tune")) << pane.screen();
    EXPECT_FALSE(contains(pane.screen(), "|C-5 01 ....")) << pane.screen();
    pane.keys("C-z");
    ASSERT_TRUE(shows(pane, "|C-5 01 ....")) << pane.screen();
    // The file on disk is now as read: the save asks nothing.
    pane.keys("C-s");
    ASSERT_TRUE(shows(pane, "saved a.tune")) << pane.screen();
    EXPECT_TRUE(endEditor(pane)) << pane.screen();
}

// The first editor's recovery file is its own: a second editor of the file says who holds it,
// edits read-only and never offers, writes or removes it; once the first is killed, the next
// editor offers it back.
TEST(TwoEditors, TheSecondNeitherOffersNorTouchesTheFirstsRecoveryFile) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory folder;
    const std::string song = folder.file("a.tune");
    writeText(song, example());
    const std::string recovery = folder.file(".a.tune.fmtune-recovery");
    TmuxPane first(editor(folder, "a.tune", true), 120, 32, "first");
    ASSERT_TRUE(editWithOneNote(folder, first)) << first.screen();
    const std::string kept = textOf(recovery);
    const ino_t keptInode = statusOf(recovery).st_ino;
    const int firstProcess = first.processId();
    {
        TmuxPane second(editor(folder, "a.tune"), 120, 32, "second");
        ASSERT_TRUE(shows(second, " in process " + std::to_string(firstProcess) +
                                      " is editing it: read-only here"))
            << second.screen();
        EXPECT_FALSE(contains(second.screen(), "did not end cleanly"));
        EXPECT_TRUE(contains(second.screen(), "a.tune  read-only")) << second.screen();
        second.type("w");
        second.keys("C-s");
        ASSERT_TRUE(shows(second, "read-only: ")) << second.screen();
        EXPECT_TRUE(endEditor(second)) << second.screen();
    }
    EXPECT_EQ(textOf(recovery), kept);
    EXPECT_EQ(statusOf(recovery).st_ino, keptInode) << "not written again";
    EXPECT_EQ(textOf(song), example());

    ASSERT_EQ(::kill(firstProcess, SIGKILL), 0);
    ASSERT_TRUE(first.waitFor([&](const std::string&) { return !first.alive(); }, 10));
    TmuxPane third(editor(folder, "a.tune"), 120, 32, "third");
    ASSERT_TRUE(shows(third, "did not end cleanly")) << third.screen();
    third.type("r");
    ASSERT_TRUE(shows(third, "|C-5 01 ....")) << third.screen();
    EXPECT_FALSE(contains(third.screen(), "read-only")) << "the killed editor's lock taken over";
    EXPECT_FALSE(contains(textOf(folder.file(".a.tune.fmtune-lock")),
                          "process " + std::to_string(firstProcess) + "\n"));
    EXPECT_TRUE(endEditor(third)) << third.screen();
}

TEST(SaveAs, AsksBeforeItReplacesAFile) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory folder;
    writeText(folder.file("a.tune"), example());
    writeText(folder.file("b.tune"), "tune\n; another tune\n");
    TmuxPane pane(editor(folder, "a.tune"), 120, 32);
    ASSERT_TRUE(shows(pane, "builds")) << pane.screen();
    pane.typeScript(saveAsB);
    ASSERT_TRUE(shows(pane, "b.tune is there already: o write over it, other keys: back"))
        << pane.screen();
    pane.type("n");
    ASSERT_TRUE(
        pane.waitFor([](const std::string& s) { return !contains(s, "there already"); }, 10));
    EXPECT_EQ(textOf(folder.file("b.tune")), "tune\n; another tune\n");
    pane.typeScript(saveAsB);
    ASSERT_TRUE(shows(pane, "b.tune is there already")) << pane.screen();
    pane.type("o");
    ASSERT_TRUE(shows(pane, "saved b.tune")) << pane.screen();
    EXPECT_EQ(textOf(folder.file("b.tune")), example());
    EXPECT_TRUE(contains(pane.screen(), "fmtune edit  b.tune")) << pane.screen();
    EXPECT_TRUE(endEditor(pane)) << pane.screen();
}

}  // namespace
