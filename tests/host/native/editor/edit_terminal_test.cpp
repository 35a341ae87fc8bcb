// fmtune edit on a real pseudo-terminal (tmux): a new tune that builds, plays and checks, a
// pattern entered by keys alone and saved, undone back to the new tune's text, a bank's instrument
// heard and taken, an example saved byte for byte, a killed editor's changes offered back from a
// private recovery file, the question before changes are dropped, a source with faults opened and
// fixed, and screens small and resized.
#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "authoring/tune_authoring.h"
#include "editing/commands/new_tune.h"
#include "tests/banks/bank_fixtures.h"
#include "tests/editing/key_script.h"
#include "tests/host/native/support/disk_audio.h"
#include "tests/host/native/support/fmtune_process.h"
#include "tests/host/native/support/tmux_pane.h"

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// fmtune edit ARGS in a pane, sounding into a file; "exec" makes the pane's process fmtune's.
std::string editor(const ScratchDirectory& files, const std::string& args, bool exec = false) {
    const std::string run =
        "env TERM=xterm SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + files.file("capture.raw") +
        " FMTUNE_EDIT_MEASURES=" + files.file("measures.json") + " " + FMTUNE_BINARY + " edit " +
        args;
    return exec ? "exec " + run : run + "; echo fmtune-ended-$?";
}

bool ended(const TmuxPane& pane) {
    return pane.waitFor([](const std::string& s) { return contains(s, "fmtune-ended-0"); }, 10);
}

bool shows(const TmuxPane& pane, const std::string& part, double seconds = 10) {
    return pane.waitFor([&](const std::string& s) { return contains(s, part); }, seconds);
}

#define SKIP_WITHOUT_TMUX()                      \
    if (run("command -v tmux").empty()) {        \
        GTEST_SKIP() << "tmux is not installed"; \
    }

// The new tune's header and instruments, and this pattern, laid out otherwise.
std::string drumAndBass() {
    const std::string text = editing::newTuneText();
    return text.substr(0, text.find("order 0")) +
           "order 0\npattern 0 rows 4\n"
           "00 | C-2 01 .... | C-3 02 0240\n"
           "02 | G-2 01 .... | ... .. .... | C-4 03 ....\n"
           "03 | === .. .... | C-3 02 0240 | ... .. ....\n";
}

TEST(EditTerminal, ADrumAndBassPatternByKeysAloneBuildsTheImageMeantAndUndoesToTheNewTune) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory files;
    const std::string song = files.file("song.tune");
    TmuxPane pane(editor(files, song), 120, 32);
    ASSERT_TRUE(shows(pane, "fmtune edit  ")) << pane.screen();
    pane.typeScript(keyScriptFile("drum_and_bass.keys"));
    ASSERT_TRUE(shows(pane, "saved " + song)) << pane.screen();
    EXPECT_TRUE(contains(pane.screen(), "03|=== .. ....")) << pane.screen();

    const ProcessResult built = runFmtune({"build", song, "-o", files.file("song.bin")});
    ASSERT_EQ(built.status, 0) << built.err;
    const authoring::BuildResult meant = authoring::buildTune(drumAndBass(), "meant.tune");
    ASSERT_FALSE(meant.refusal) << meant.refusal.reason;
    EXPECT_EQ(readFile(files.file("song.bin")), meant.image);
    EXPECT_FALSE(exists(files.file(".song.tune.fmtune-recovery"))) << "saved: nothing to recover";

    // Undo to the start, then save the text as another file: the new tune's text, byte for byte.
    for (int i = 0; i < 40; ++i) {
        pane.keys("C-z");
    }
    ASSERT_TRUE(shows(pane, "nothing to undo")) << pane.screen();
    pane.keys("C-g");
    for (size_t i = 0; i < song.size(); ++i) {
        pane.keys("BSpace");
    }
    pane.type(files.file("empty.tune"));
    pane.keys("Enter");
    ASSERT_TRUE(shows(pane, "saved " + files.file("empty.tune"))) << pane.screen();
    EXPECT_EQ(textOf(files.file("empty.tune")), editing::newTuneText());
    pane.keys("C-q");
    EXPECT_TRUE(ended(pane)) << pane.screen();

    // The first note typed, from silence, sounded, and how soon was measured.
    const std::string measures = textOf(files.file("measures.json"));
    EXPECT_TRUE(contains(measures, "\"auditionLatencyMs\": [")) << measures;
    EXPECT_FALSE(contains(measures, "[]")) << measures;
}

// A file that is not there opens as the new tune, which builds and plays as it stands (64 rows of
// silence), and what Ctrl-S saves passes fmtune check --strict.
TEST(EditTerminal, ANewTuneBuildsPlaysAndSavesATuneThatChecksStrictly) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory files;
    const std::string song = files.file("new.tune");
    TmuxPane pane(editor(files, song), 100, 30);
    ASSERT_TRUE(shows(pane, "builds")) << pane.screen();
    EXPECT_FALSE(contains(pane.screen(), "expected")) << pane.screen();
    pane.keys("F5");
    ASSERT_TRUE(shows(pane, "playing order 0 line")) << pane.screen();
    pane.keys("F8");
    pane.keys("C-s");
    ASSERT_TRUE(shows(pane, "saved " + song)) << pane.screen();
    pane.keys("C-q");
    EXPECT_TRUE(ended(pane)) << pane.screen();
    EXPECT_EQ(textOf(song), editing::newTuneText());
    const ProcessResult checked = runFmtune({"check", "--strict", song});
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(checked.out, "ok\n");
    EXPECT_EQ(checked.err, "");
}

// With no audio device the editor says so once, in the words play uses, and edits on.
TEST(EditTerminal, WithNoAudioDeviceTheEditorSaysSoOnceAndEditsOn) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory files;
    const std::string run = "env TERM=xterm SDL_AUDIODRIVER=no-such-driver " +
                            std::string(FMTUNE_BINARY) + " edit " + files.file("new.tune") +
                            "; echo fmtune-ended-$?";
    TmuxPane pane(run, 160, 30);
    ASSERT_TRUE(shows(pane, "editing without sound")) << pane.screen();
    const std::string screen = pane.screen();
    EXPECT_TRUE(contains(screen, "no audio device (")) << screen;
    const size_t first = screen.find("no audio device");
    EXPECT_EQ(screen.find("no audio device", first + 1), std::string::npos) << screen;
    pane.type("z");
    ASSERT_TRUE(shows(pane, "00|C-4 01")) << pane.screen();
    pane.keys("C-q");
    ASSERT_TRUE(shows(pane, "unsaved changes")) << pane.screen();
    pane.type("d");
    EXPECT_TRUE(ended(pane)) << pane.screen();
}

// Notes struck from silence, a second apart, with a drum that dies away: each one's key-to-sound
// time is measured (the figures the README quotes come from these runs).
TEST(EditTerminal, NotesTypedWhileStoppedSoundAndTheirLatencyIsMeasured) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory files;
    TmuxPane pane(editor(files, files.file("song.tune")), 120, 32);
    ASSERT_TRUE(shows(pane, "fmtune edit  ")) << pane.screen();
    pane.type(">>");  // the snare, instrument 03
    const int notes = 8;
    // Each note from silence: the drum before it has had 1.2 s of sound to die away in, and the
    // last one half a second to be heard and measured.
    const std::string capture = files.file("capture.raw");
    ASSERT_TRUE(waitForCapture(capture, 0.1, 30));
    for (int i = 0; i < notes; ++i) {
        ASSERT_TRUE(waitForMoreCapture(capture, 1.2, 30));
        pane.type("z");
    }
    ASSERT_TRUE(waitForMoreCapture(capture, 0.5, 30));
    pane.keys("C-q");
    ASSERT_TRUE(shows(pane, "unsaved changes")) << pane.screen();
    pane.type("d");
    ASSERT_TRUE(ended(pane)) << pane.screen();
    const std::string measures = textOf(files.file("measures.json"));
    EXPECT_EQ(std::count(measures.begin(), measures.end(), ','), notes - 1) << measures;
    std::cout << "audition latency, key to first sound out of the callback (ms): " << measures;
    // The capture holds the notes.
    const std::vector<uint8_t> heard = readFile(capture);
    EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](uint8_t b) { return b != 0; }));
}

// F12 writes the tune beside its source as fmtune render and fmtune export write it, byte for
// byte, and asks before it writes over a file that is there: any key but o keeps it. F9 is a
// MIDI keyboard's recording key, and without a keyboard says so and writes nothing.
TEST(EditTerminal, F12WritesTheTuneBesideItsSourceAndAsksBeforeReplacing) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory files;
    const std::string song = files.file("harbour.tune");
    writeText(song, textOf(std::string(FMTUNE_EXAMPLES_DIR) + "/harbour.tune"));
    ASSERT_EQ(runFmtune({"render", song, "-o", files.file("rendered.wav")}).status, 0);
    ASSERT_EQ(runFmtune({"export", song, "-o", files.file("exported.vgm")}).status, 0);
    TmuxPane pane(editor(files, song), 100, 30);
    ASSERT_TRUE(shows(pane, "builds")) << pane.screen();
    pane.keys("F9");
    ASSERT_TRUE(shows(pane, "F9 turns a MIDI keyboard's recording off and on: no keyboard is open"))
        << pane.screen();
    pane.keys("F12");
    ASSERT_TRUE(shows(pane, "w harbour.wav, f harbour.flac, v harbour.vgm")) << pane.screen();
    pane.type("w");
    ASSERT_TRUE(shows(pane, "wrote " + files.file("harbour.wav"), 30)) << pane.screen();
    EXPECT_EQ(readFile(files.file("harbour.wav")), readFile(files.file("rendered.wav")));
    pane.keys("F12");
    pane.type("v");
    ASSERT_TRUE(shows(pane, "wrote " + files.file("harbour.vgm"), 30)) << pane.screen();
    EXPECT_EQ(readFile(files.file("harbour.vgm")), readFile(files.file("exported.vgm")));

    // There now: asked about, kept on another key, replaced on y.
    writeText(files.file("harbour.wav"), "not a render");
    pane.keys("F12");
    pane.type("w");
    ASSERT_TRUE(shows(pane, "harbour.wav is there already: o write over it")) << pane.screen();
    pane.type("n");
    ASSERT_TRUE(shows(pane, "kept; nothing written")) << pane.screen();
    EXPECT_EQ(textOf(files.file("harbour.wav")), "not a render");
    pane.keys("F12");
    pane.type("w");
    ASSERT_TRUE(shows(pane, "harbour.wav is there already: o write over it")) << pane.screen();
    pane.type("o");
    ASSERT_TRUE(shows(pane, "wrote " + files.file("harbour.wav"), 30)) << pane.screen();
    EXPECT_EQ(readFile(files.file("harbour.wav")), readFile(files.file("rendered.wav")));
    pane.keys("C-q");
    EXPECT_TRUE(ended(pane)) << pane.screen();
}

// '?' at 80x24 and at 160x48: the keys of every place, a screen at a time, PgDn PgUp End Home
// moving through them, F1 the effect reference, Esc back to the grid.
TEST(EditTerminal, TheKeyListAndTheEffectsScrollAt80x24And160x48) {
    SKIP_WITHOUT_TMUX();
    for (const auto& size : {std::pair<int, int>{80, 24}, std::pair<int, int>{160, 48}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        ScratchDirectory files;
        TmuxPane pane(editor(files, files.file("song.tune")), size.first, size.second,
                      std::to_string(size.first));
        ASSERT_TRUE(shows(pane, "fmtune edit")) << pane.screen();
        pane.type("?");
        ASSERT_TRUE(shows(pane, "  The grid (F2)")) << pane.screen();
        EXPECT_TRUE(contains(pane.screen(), "  lines 1-")) << pane.screen();
        pane.keys("End");
        ASSERT_TRUE(shows(pane, "  On the page")) << pane.screen();
        EXPECT_FALSE(contains(pane.screen(), "  The grid (F2)")) << pane.screen();
        pane.keys("Home");
        ASSERT_TRUE(shows(pane, "  The grid (F2)")) << pane.screen();
        pane.keys("NPage");
        ASSERT_TRUE(
            pane.waitFor([](const std::string& s) { return !contains(s, "  The grid (F2)"); }, 10))
            << pane.screen();
        pane.keys("F1");
        ASSERT_TRUE(shows(pane, "  Effects")) << pane.screen();
        EXPECT_TRUE(contains(pane.screen(), "01PP  pitch slide up")) << pane.screen();
        pane.keys("Escape");
        ASSERT_TRUE(pane.waitFor(
            [](const std::string& s) { return !contains(s, "  Effects") && contains(s, "00|"); },
            10))
            << "the grid is back\n"
            << pane.screen();
        pane.keys("C-q");
        EXPECT_TRUE(ended(pane)) << pane.screen();
    }
}

// The instrument panel's Ctrl-B: a bank named, its instruments listed, one chosen and heard on
// the note keys, taken into the tune in place of the panel's instrument, and undone.
TEST(EditTerminal, TheInstrumentPanelOpensABankHearsAnInstrumentAndTakesItUndoably) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory files;
    const std::string song = files.file("song.tune");
    const std::string original = textOf(std::string(FMTUNE_EXAMPLES_DIR) + "/clockwork.tune");
    writeText(song, original);
    std::vector<bank_fixtures::Op2Record> records(175);
    for (bank_fixtures::Op2Record& r : records) {
        r.used = false;
    }
    records[0].name = "Grand piano";
    records[0].one = bank_fixtures::pianoVoice();
    records[0].used = true;
    records[3].name = "Glass harp";
    records[3].one = bank_fixtures::pianoVoice();
    records[3].one.carrier[0] = 0x34;  // another multiplier
    records[3].used = true;
    const std::string bank = files.file("gm.op2");
    writeFile(bank, bank_fixtures::op2(records));
    TmuxPane pane(editor(files, song), 140, 40);
    ASSERT_TRUE(shows(pane, "builds")) << pane.screen();
    pane.keys("F3 C-b");
    ASSERT_TRUE(shows(pane, "bank file: ")) << pane.screen();
    pane.type(bank);
    pane.keys("Enter");
    ASSERT_TRUE(shows(pane, "OP2 bank, 2 instruments")) << pane.screen();
    ASSERT_TRUE(shows(pane, "Enter: take it as instrument 01")) << pane.screen();
    pane.keys("Down");
    pane.type("z");
    pane.keys("Enter");
    ASSERT_TRUE(shows(pane, "took Glass harp as instrument 01 in its place")) << pane.screen();
    pane.keys("C-s");
    ASSERT_TRUE(shows(pane, "saved " + song)) << pane.screen();
    const std::string taken = textOf(song);
    EXPECT_TRUE(contains(taken, "; from " + bank + " 4 (program 3)\ninstrument 01 \"Glass harp\""))
        << taken;
    EXPECT_EQ(runFmtune({"check", song}).status, 0);
    pane.keys("C-z");
    ASSERT_TRUE(shows(pane, "song.tune *")) << pane.screen();
    pane.keys("C-s");
    ASSERT_TRUE(pane.waitFor([&](const std::string&) { return textOf(song) == original; }, 10))
        << pane.screen();
    pane.keys("C-q");
    EXPECT_TRUE(ended(pane)) << pane.screen();
    // The note of the bank's instrument was heard.
    const std::vector<uint8_t> capture = readFile(files.file("capture.raw"));
    EXPECT_TRUE(std::any_of(capture.begin(), capture.end(), [](uint8_t b) { return b != 0; }));
}

TEST(EditTerminal, AnExampleOpenedAndSavedUnchangedIsByteIdenticalAndKeepsItsMode) {
    SKIP_WITHOUT_TMUX();
    for (const char* name : {"clockwork.tune", "harbour.tune", "lanterns.tune"}) {
        SCOPED_TRACE(name);
        ScratchDirectory files;
        const std::string original = textOf(std::string(FMTUNE_EXAMPLES_DIR) + "/" + name);
        const std::string copy = files.file(name);
        writeText(copy, original);
        ASSERT_EQ(::chmod(copy.c_str(), 0640), 0);
        TmuxPane pane(editor(files, copy), 120, 32);
        ASSERT_TRUE(shows(pane, "builds")) << pane.screen();
        pane.keys("C-s");
        ASSERT_TRUE(shows(pane, "saved ")) << pane.screen();
        pane.keys("C-q");
        ASSERT_TRUE(ended(pane)) << pane.screen();
        EXPECT_EQ(textOf(copy), original);
        struct stat status {};
        ASSERT_EQ(::stat(copy.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        EXPECT_EQ(filesIn(files.path()),
                  (std::vector<std::string>{"capture.raw", name, "measures.json"}))
            << "no recovery file, no partial file";
    }
}

TEST(EditTerminal, AnEditorKilledAfterAnEditHasTheEditOfferedBack) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory files;
    const std::string song = files.file("song.tune");
    const std::string original = textOf(std::string(FMTUNE_EXAMPLES_DIR) + "/clockwork.tune");
    writeText(song, original);
    ASSERT_EQ(::chmod(song.c_str(), 0644), 0);
    const std::string recovery = files.file(".song.tune.fmtune-recovery");
    {
        TmuxPane pane(editor(files, song, true), 120, 32, "first");
        ASSERT_TRUE(shows(pane, "builds")) << pane.screen();
        pane.keys("Tab Tab Tab Tab");  // channel 5 of pattern 0, row 00: nothing there
        pane.type("q");                // C-5
        ASSERT_TRUE(pane.waitFor([&](const std::string&) { return exists(recovery); }, 10));
        const int pid = pane.processId();
        ASSERT_GT(pid, 1);
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        ASSERT_TRUE(pane.waitFor([&](const std::string&) { return !pane.alive(); }, 10));
    }
    EXPECT_EQ(textOf(song), original) << "the file is as it was";
    struct stat kept {};
    ASSERT_EQ(::stat(recovery.c_str(), &kept), 0);
    EXPECT_EQ(kept.st_mode & 07777, 0600u) << "readable by nobody else, whatever the source allows";
    const std::string left = textOf(recovery);
    ASSERT_NE(left, original);
    TmuxPane again(editor(files, song), 120, 32, "again");
    ASSERT_TRUE(shows(again, "did not end cleanly")) << again.screen();
    again.type("r");
    ASSERT_TRUE(shows(again, "|C-5 01 ....")) << again.screen();
    EXPECT_TRUE(contains(again.screen(), "song.tune *")) << "taken up, not yet saved";
    again.keys("C-s");
    ASSERT_TRUE(shows(again, "saved " + song)) << again.screen();
    EXPECT_EQ(textOf(song), left);
    EXPECT_FALSE(exists(recovery));
    again.keys("C-q");
    EXPECT_TRUE(ended(again)) << again.screen();
}

TEST(EditTerminal, EndingWithChangesNotSavedAsksFirst) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory files;
    const std::string song = files.file("song.tune");
    TmuxPane pane(editor(files, song), 120, 32);
    ASSERT_TRUE(shows(pane, "fmtune edit  ")) << pane.screen();
    pane.type("z");
    ASSERT_TRUE(shows(pane, "|C-4 01 ....")) << pane.screen();
    pane.keys("Escape");
    ASSERT_TRUE(shows(pane, "unsaved changes")) << pane.screen();
    pane.type("x");  // back to the editor
    ASSERT_TRUE(shows(pane, "? keys")) << pane.screen();
    pane.type("c");
    ASSERT_TRUE(shows(pane, "|E-4 01 ....")) << pane.screen();
    pane.keys("C-q");
    ASSERT_TRUE(shows(pane, "unsaved changes")) << pane.screen();
    pane.type("d");  // dropped: nothing written, nothing left to recover
    ASSERT_TRUE(ended(pane)) << pane.screen();
    EXPECT_TRUE(filesIn(files.path()) == std::vector<std::string>{"capture.raw"} ||
                filesIn(files.path()) == (std::vector<std::string>{"capture.raw", "measures.json"}))
        << filesIn(files.path()).size();
}

TEST(EditTerminal, ASourceWithFaultsOpensShowsThemAndIsFixedByKeys) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory files;
    const std::string song = files.file("song.tune");
    writeText(song,
              "tune\n    sped 6\ninstrument 01 \"Sine\"\n    op 1 ..S. 1 0 0 15 4 0 8 0\n"
              "order 0\npattern 0 rows 4\n00 | ~~~ 01 ....\n");
    TmuxPane pane(editor(files, song), 120, 32);
    ASSERT_TRUE(shows(pane, song + ":2:5: expected a tune field")) << pane.screen();
    ASSERT_TRUE(shows(pane, "|~~~ 01 ....")) << pane.screen();
    // Ctrl-L edits the fault's line as text.
    pane.keys("C-l");
    ASSERT_TRUE(shows(pane, "line 2:     sped 6")) << pane.screen();
    pane.keys("BSpace BSpace BSpace BSpace BSpace BSpace");
    pane.type("speed 6");
    pane.keys("Enter");
    ASSERT_TRUE(shows(pane, song + ":7:6: expected a note")) << pane.screen();
    pane.type("z");  // the faulty note typed over
    ASSERT_TRUE(shows(pane, "builds")) << pane.screen();
    pane.keys("C-s");
    ASSERT_TRUE(shows(pane, "saved")) << pane.screen();
    pane.keys("C-q");
    ASSERT_TRUE(ended(pane)) << pane.screen();
    EXPECT_EQ(runFmtune({"check", song}).status, 0);
    EXPECT_TRUE(contains(textOf(song), "    speed 6\n")) << textOf(song);
    EXPECT_TRUE(contains(textOf(song), "00 | C-4 01 ....\n")) << textOf(song);
}

TEST(EditTerminal, ASmallScreenWorksAndAResizeIsTakenUp) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory files;
    TmuxPane pane(editor(files, files.file("song.tune")), 30, 8);
    ASSERT_TRUE(shows(pane, "fmtune edit")) << pane.screen();
    pane.keys("Tab");
    pane.type("z");
    ASSERT_TRUE(shows(pane, "|C-4 01 ....")) << pane.screen();
    pane.resize(120, 30);
    ASSERT_TRUE(shows(pane, "|9")) << pane.screen();
    EXPECT_TRUE(contains(pane.screen(), "|C-4 01 ....")) << pane.screen();
    pane.resize(12, 3);
    // Drawn for three lines: the build's status right under the title.
    ASSERT_TRUE(pane.waitFor(
        [](const std::string& s) { return s.rfind("fmtune edit\nbuilds", 0) == 0; }, 10))
        << pane.screen();
    pane.resize(100, 20);
    ASSERT_TRUE(shows(pane, "|C-4 01 ....")) << pane.screen();
    pane.keys("C-q");
    ASSERT_TRUE(shows(pane, "unsaved changes")) << pane.screen();
    pane.type("d");
    EXPECT_TRUE(ended(pane)) << pane.screen();
}

TEST(EditTerminal, PlaysMuteAndStepAsThePlayViewDoes) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory files;
    const std::string song = files.file("song.tune");
    writeText(song, textOf(std::string(FMTUNE_EXAMPLES_DIR) + "/harbour.tune"));
    TmuxPane pane(editor(files, song), 130, 32);
    ASSERT_TRUE(shows(pane, "builds")) << pane.screen();
    // Stopped, Alt with the right arrow moves the order position the grid shows.
    pane.keys("M-Right");
    ASSERT_TRUE(shows(pane, "order  0 [1]")) << pane.screen();
    pane.keys("F5");
    ASSERT_TRUE(shows(pane, "playing order")) << pane.screen();
    pane.keys("M-1");
    ASSERT_TRUE(shows(pane, "  muted")) << pane.screen();
    pane.keys("Space");
    ASSERT_TRUE(shows(pane, "PAUSED")) << pane.screen();
    pane.keys("Space F8");
    ASSERT_TRUE(
        pane.waitFor([](const std::string& s) { return !contains(s, "playing order"); }, 10))
        << pane.screen();
    pane.keys("C-q");
    EXPECT_TRUE(ended(pane)) << pane.screen();
}

}  // namespace
