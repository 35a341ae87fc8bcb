// fmtune edit --midi with a named pipe for the keyboard, on a real pseudo-terminal (tmux): a MIDI
// note on enters what the piano key for the same note enters, one undoable command, and with
// recording off a note is only heard.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/native/support/fmtune_process.h"
#include "tests/host/native/support/tmux_pane.h"

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string editor(const ScratchDirectory& files, const std::string& args) {
    return "env TERM=xterm SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + files.file("capture.raw") +
           " FMTUNE_EDIT_MEASURES=" + files.file("measures.json") + " " + FMTUNE_BINARY + " edit " +
           args + "; echo fmtune-ended-$?";
}

bool shows(const TmuxPane& pane, const std::string& part) {
    return pane.waitFor([&](const std::string& s) { return contains(s, part); }, 20);
}

// The keyboard's side of the pipe.
void play(const std::string& fifo, const std::vector<uint8_t>& bytes) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << "the editor holds the pipe open";
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

TEST(EditMidi, ANoteOnFromThePipeEntersWhatZEntersAndRecordingOffOnlySoundsIt) {
    if (run("command -v tmux").empty()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    ScratchDirectory files;
    const std::string fifo = files.file("keyboard");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    // The piano key: z at the first octave, then saved.
    const std::string typed = files.file("typed.tune");
    {
        TmuxPane pane(editor(files, typed), 120, 32, "typed");
        ASSERT_TRUE(shows(pane, "fmtune edit  ")) << pane.screen();
        pane.type("z");
        pane.keys("C-s");
        ASSERT_TRUE(shows(pane, "saved " + typed)) << pane.screen();
        pane.keys("C-q");
        ASSERT_TRUE(shows(pane, "fmtune-ended-0")) << pane.screen();
    }

    const std::string played = files.file("played.tune");
    TmuxPane pane(editor(files, played + " --midi " + fifo), 120, 32, "played");
    ASSERT_TRUE(shows(pane, "fmtune edit  ")) << pane.screen();
    // Note on C-4 (MIDI 60) with a clock byte inside it, its note off under running status.
    play(fifo, {0x90, 0xF8, 0x3C, 0x64, 0x3C, 0x00});
    ASSERT_TRUE(shows(pane, "00|C-4 01")) << pane.screen();
    pane.keys("F9");
    ASSERT_TRUE(shows(pane, "MIDI recording off")) << pane.screen();
    play(fifo, {0x90, 0x3E, 0x64, 0x80, 0x3E, 0x00});
    pane.keys("C-s");
    ASSERT_TRUE(shows(pane, "saved " + played)) << pane.screen();
    EXPECT_EQ(textOf(played), textOf(typed));
    // One command: one undo takes the note back, and there is nothing before it.
    pane.keys("C-z");
    pane.keys("C-z");
    ASSERT_TRUE(shows(pane, "nothing to undo")) << pane.screen();
    EXPECT_FALSE(contains(pane.screen(), "00|C-4 01")) << pane.screen();
    pane.keys("C-q");
    ASSERT_TRUE(shows(pane, "unsaved changes")) << pane.screen();
    pane.type("d");
    ASSERT_TRUE(shows(pane, "fmtune-ended-0")) << pane.screen();
    // The keyboard's first note sounded from silence, timed from its byte's read.
    const std::string measures = textOf(files.file("measures.json"));
    const std::string last = measures.substr(measures.rfind("{"));
    EXPECT_TRUE(contains(last, "\"auditionLatencyMs\": [")) << measures;
    EXPECT_FALSE(contains(last, "[]")) << measures;
}

TEST(EditMidi, TheListSaysPlainlyWhenThereIsNoSequencer) {
    const ProcessResult refused = runFmtune({"midi", "list"});
    EXPECT_EQ(refused.status, 0);
    if (::access("/dev/snd/seq", F_OK) != 0) {
        EXPECT_EQ(refused.out,
                  "no ALSA sequencer here (no /dev/snd/seq): name a raw MIDI device or a named "
                  "pipe by its path instead\n");
    }
}

}  // namespace
