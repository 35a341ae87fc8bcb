#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "playback/timing/write_pacing.h"
#include "tests/host/native/support/disk_audio.h"
#include "tests/host/native/support/fmtune_process.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/test_tunes.h"
#include "tune/builtin_tune.h"

namespace {

using test_tune::encodeTune;

constexpr uint32_t synthRate = 49716;

std::vector<float> slice(const std::vector<float>& samples, uint64_t from, uint64_t to) {
    from = std::min<uint64_t>(from, samples.size());
    to = std::min<uint64_t>(to, samples.size());
    return std::vector<float>(samples.begin() + static_cast<long>(from),
                              samples.begin() + static_cast<long>(to));
}

// The first notes the tune plays, from its trace: the frequencies of all notes keyed on in the
// first tick that keys any on (a tune may well start with a chord), and the frames from that
// tick to the next change of any channel's frequency.
struct FirstNotes {
    std::vector<double> frequencies;  // in the trace's order
    uint64_t from = 0;
    uint64_t to = 0;
};

FirstNotes firstNotesOf(const std::vector<uint8_t>& image, uint32_t tickRate) {
    const uint32_t horizon = 60 * tickRate;
    const std::vector<test_tunes::KeyOn> keyOns = test_tunes::keyOns(image, horizon);
    FirstNotes notes;
    if (keyOns.empty()) {
        ADD_FAILURE() << "the tune plays no note in its first minute";
        return notes;
    }
    for (const test_tunes::KeyOn& keyOn : keyOns) {
        if (keyOn.tick == keyOns[0].tick) {
            notes.frequencies.push_back(keyOn.frequency);
        }
    }
    notes.from = pacing::tickStartFrame(keyOns[0].tick, tickRate);
    notes.to = pacing::tickStartFrame(test_tunes::nextPitchChange(image, keyOns[0].tick, horizon),
                                      tickRate);
    return notes;
}

// Semitones from `measured` to the nearest whole-number harmonic (1..8) of any of the notes.
double semitonesFromHarmonics(double measured, const std::vector<double>& notes) {
    double nearest = 1e9;
    for (const double note : notes) {
        for (int harmonic = 1; harmonic <= 8; ++harmonic) {
            const double distance =
                std::fabs(audio_analysis::semitonesBetween(measured, harmonic * note));
            nearest = std::min(nearest, distance);
        }
    }
    return nearest;
}

// What the DOS program does, here: with no arguments the built-in tune plays until a key, then
// the chip is silenced and the status is 0. What was heard is the tune: sound whose strongest
// pitch belongs to the first notes the trace plays (FM voices are rich: the strongest partial
// may be a harmonic), and the very first note at its own pitch.
TEST(PlayCommand, WithoutArgumentsPlaysTheBuiltInTuneUntilAKey) {
    ScratchDirectory scratch;
    const std::vector<uint8_t> image(builtinTuneImage, builtinTuneImage + builtinTuneSize);
    const FirstNotes notes = firstNotesOf(image, 52);
    ASSERT_FALSE(notes.frequencies.empty());

    FmtuneProcess play({}, diskAudio(scratch.file("capture.raw")));
    ASSERT_TRUE(waitForCapture(scratch.file("capture.raw"), 2.5, 30));
    play.writeInput("x");
    const ProcessResult result = play.wait(20);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    // The render made at the synth's rate, to compare with below; its silence before the first
    // note is the play's own, not the device's.
    ASSERT_EQ(runFmtune({"render", "--rate", "49716", "-o", scratch.file("tune.wav")}).status, 0);
    const audio_analysis::WavFile rendered = audio_analysis::readWav(scratch.file("tune.wav"));
    const size_t silentFrames = leadingSilentFrames(rendered.samples);

    const std::vector<float> heard = readCapture(scratch.file("capture.raw"), silentFrames);
    ASSERT_GT(heard.size(), synthRate) << "less than a second was played";
    EXPECT_LT(heard.size(), 10 * synthRate) << "the key did not stop it";
    EXPECT_GT(audio_analysis::rms(heard), 0.005);
    // Skip the attack; the window must hold enough cycles to tell the pitch.
    const std::vector<float> first = slice(heard, notes.from + synthRate / 50, notes.to);
    ASSERT_GT(first.size(), 4096u) << "the first notes are too short to measure";
    const double strongest = audio_analysis::strongestFrequency(first, synthRate);
    EXPECT_LT(semitonesFromHarmonics(strongest, notes.frequencies), 0.3)
        << strongest << " Hz is no harmonic of the first notes, the first at "
        << notes.frequencies[0] << " Hz";
    const double note = notes.frequencies[0];
    const double aroundNote = audio_analysis::strongestFrequency(
        first, synthRate, note * std::pow(2.0, -1.0 / 12), note * std::pow(2.0, 1.0 / 12));
    EXPECT_NEAR(audio_analysis::semitonesBetween(aroundNote, note), 0.0, 0.3)
        << aroundNote << " Hz heard, " << note << " Hz played";
    EXPECT_LT(audio_analysis::peak(slice(heard, heard.size() - 256, heard.size())), 1e-3)
        << "the sound was cut, not silenced";

    // Up to the key, what was heard is what render writes at the synth's rate, frame for frame:
    // the device's callbacks cut the play into other pieces than render does, and the ticks
    // still fall on the same frames.
    const std::vector<float> stereo =
        playedFrom(readCaptureStereo(scratch.file("capture.raw")), silentFrames);
    const size_t compared = 2 * synthRate * 3 / 2;  // the key came after 2.5 seconds were heard
    ASSERT_GE(rendered.samples.size(), compared);
    ASSERT_GE(stereo.size(), compared);
    size_t differing = 0;
    for (size_t i = 0; i < compared; ++i) {
        if (std::fabs(stereo[i] * 32768.0f - rendered.samples[i]) > 1.5f) {
            ++differing;
        }
    }
    EXPECT_EQ(differing, 0u) << "of " << compared << " samples";
}

// The end of standard input is not a key: the tune plays on until it repeats.
TEST(PlayCommand, EndOfInputIsNoKeyAndTheRepeatEndsPlay) {
    ScratchDirectory scratch;
    // One position at speed 1: the repeat comes on tick 64, at 1.23 seconds.
    const std::vector<uint8_t> image = encodeTune(test_tunes::singleNoteTune(10, 4, 1, 1));
    writeFile(scratch.file("short.bin"), image);
    const uint64_t repeatFrame = pacing::tickStartFrame(test_tunes::ticksUntilRepeat(image), 52);

    const ProcessResult result = runFmtune({"play", scratch.file("short.bin"), "--quiet"}, "",
                                           diskAudio(scratch.file("capture.raw")));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<float> heard = readCapture(scratch.file("capture.raw"));
    EXPECT_GE(heard.size(), repeatFrame);
    EXPECT_LT(heard.size(), repeatFrame + synthRate) << "more than a tail after the repeat";
    EXPECT_GT(audio_analysis::rms(slice(heard, repeatFrame / 2, repeatFrame)), 0.05);
    EXPECT_LT(audio_analysis::peak(slice(heard, repeatFrame + synthRate / 10, heard.size())), 1e-3);
}

// Off a terminal (standard error to a file here) the status is a line of its own for each order
// position, as the play comes to it, with no carriage returns to pile up; --quiet says nothing.
TEST(PlayCommand, OffATerminalTheStatusIsALineForEachOrderPosition) {
    ScratchDirectory scratch;
    // Three positions at speed 1, 1.23 seconds each; the repeat ends the play.
    writeFile(scratch.file("three.bin"), encodeTune(test_tunes::singleNoteTune(10, 4, 3, 1)));
    const ProcessResult result = runFmtune({"play", scratch.file("three.bin"), "--no-ui"}, "",
                                           diskAudio(scratch.file("capture.raw")));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.find('\r'), std::string::npos);
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = result.err.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(result.err.substr(start, end - start));
    }
    // One line a position, and the last where the play stopped (the repeat's tick, at the start
    // of the list again).
    ASSERT_GE(lines.size(), 3u) << result.err;
    ASSERT_LE(lines.size(), 4u) << result.err;
    for (size_t i = 0; i < 3; ++i) {
        const std::string at = "order " + std::to_string(i) + "/3  pattern 0  line ";
        EXPECT_NE(lines[i].find(at), std::string::npos) << lines[i];
        EXPECT_EQ(lines[i].find(" / 0:03"), 4u) << lines[i];
    }

    const ProcessResult quiet = runFmtune({"play", scratch.file("three.bin"), "--quiet"}, "",
                                          diskAudio(scratch.file("capture.raw")));
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

// Several files play one after another; the status says which of how many plays, a file that
// cannot be played is said and passed over (and the status is 1).
TEST(PlayCommand, SeveralFilesPlayOneAfterAnotherAndEachSaysWhichOfHowMany) {
    ScratchDirectory scratch;
    // One position at speed 1: each plays 1.23 seconds.
    writeFile(scratch.file("a.bin"), encodeTune(test_tunes::singleNoteTune(10, 4, 1, 1)));
    writeFile(scratch.file("b.bin"), encodeTune(test_tunes::singleNoteTune(3, 5, 1, 1)));
    const ProcessResult result =
        runFmtune({"play", scratch.file("a.bin"), scratch.file("missing.bin"),
                   scratch.file("b.bin"), scratch.file("a.bin"), "--no-ui"},
                  "", diskAudio(scratch.file("capture.raw")));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1) << result.err;
    const std::string lines = "\n" + result.err;
    for (const char* place : {"1/4  0:00 / 0:01  order 0/1", "3/4  0:00 / 0:01  order 0/1",
                              "4/4  0:00 / 0:01  order 0/1"}) {
        EXPECT_NE(lines.find(std::string("\n") + place), std::string::npos) << place << "\n"
                                                                            << result.err;
    }
    EXPECT_NE(result.err.find("fmtune play: " + scratch.file("missing.bin") + ": cannot "),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("2/4  "), std::string::npos) << result.err;
    // Each file opens the device anew, and SDL's disk driver starts its file again: the last
    // play is what it holds, whole.
    const std::vector<float> heard = readCapture(scratch.file("capture.raw"));
    EXPECT_GT(heard.size(), 49716u);
    EXPECT_GT(audio_analysis::rms(slice(heard, 4000, 40000)), 0.05);

    const ProcessResult watching =
        runFmtune({"play", scratch.file("a.bin"), scratch.file("b.bin"), "--watch"}, "",
                  diskAudio(scratch.file("capture.raw")));
    EXPECT_EQ(watching.status, 2);
    EXPECT_NE(watching.err.find("--watch takes one tune file"), std::string::npos) << watching.err;
}

TEST(PlayCommand, AKeyIsOneByteAndTheRestIsLeftUnread) {
    ScratchDirectory scratch;
    writeFile(scratch.file("long.bin"), encodeTune(test_tunes::neverRepeatingTune()));
    FmtuneProcess play({"play", scratch.file("long.bin")}, diskAudio(scratch.file("capture.raw")));
    ASSERT_TRUE(waitForCapture(scratch.file("capture.raw"), 0.1, 30)) << "the play never started";
    play.writeInput("xy");
    const ProcessResult result = play.wait(20);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(play.unreadInput(), "y");
}

TEST(PlayCommand, SigtermStopsThroughTheSameCleanPath) {
    ScratchDirectory scratch;
    writeFile(scratch.file("long.bin"), encodeTune(test_tunes::neverRepeatingTune()));
    FmtuneProcess play({"play", scratch.file("long.bin")}, diskAudio(scratch.file("capture.raw")));
    // Past the device's silence, if it played any, and the half second looked at.
    ASSERT_TRUE(waitForCapture(scratch.file("capture.raw"), 0.6, 30)) << "the play never started";
    play.signal(SIGTERM);
    const ProcessResult result = play.wait(20);
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.status, SIGTERM);
    EXPECT_NE(result.err.find("order 0/4  pattern 0  line "), std::string::npos) << result.err;
    const std::vector<float> heard = readCapture(scratch.file("capture.raw"));
    ASSERT_GT(heard.size(), synthRate / 2);
    EXPECT_GT(audio_analysis::rms(slice(heard, synthRate / 4, synthRate / 2)), 0.05);
    EXPECT_LT(audio_analysis::peak(slice(heard, heard.size() - 256, heard.size())), 1e-3);
}

TEST(PlayCommand, WithoutAnAudioDeviceSaysWhatToDo) {
    const ProcessResult result = runFmtune({"play"}, "", {{"SDL_AUDIODRIVER", "no-such-driver"}});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("no audio device"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("fmtune render -o"), std::string::npos) << result.err;
}

// On a terminal: keys arrive unechoed at once while playing, a status line shows the position,
// and the terminal's settings come back however playback ends.
class PlayOnTerminal : public ::testing::Test {
  protected:
    // `view` leaves the full-screen view on; without it the run asks for the status line.
    void start(const std::string& capture, bool view = false) {
        // The test holds the terminal's own end open too, so that its settings outlive the child
        // and show what the child left behind.
        ASSERT_EQ(openpty(&master_, &terminal_, nullptr, nullptr, nullptr), 0);
        pid_ = fork();
        if (pid_ == 0) {
            close(master_);
            login_tty(dup(terminal_));
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
            setenv("TERM", "xterm", 1);
            if (view) {
                execl(FMTUNE_BINARY, FMTUNE_BINARY, "play", static_cast<char*>(nullptr));
            } else {
                execl(FMTUNE_BINARY, FMTUNE_BINARY, "play", "--no-ui", static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        ASSERT_GT(pid_, 0);
    }

    // Reads what the terminal shows until the child ends or `seconds` pass.
    void readScreen(double seconds) { readScreenUntil("", seconds); }

    // Reads until the terminal has shown `text` (then true), the child ends or `seconds` pass.
    bool readScreenUntil(const std::string& text, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
        while (std::chrono::steady_clock::now() < deadline) {
            if (!text.empty() && screen_.find(text) != std::string::npos) {
                return true;
            }
            pollfd input{master_, POLLIN, 0};
            if (poll(&input, 1, 20) > 0) {
                char buffer[512];
                const ssize_t got = read(master_, buffer, sizeof buffer);
                if (got <= 0) {
                    break;
                }
                screen_.append(buffer, static_cast<size_t>(got));
            }
        }
        return !text.empty() && screen_.find(text) != std::string::npos;
    }

    tcflag_t localModes() const {
        termios settings{};
        tcgetattr(terminal_, &settings);
        return settings.c_lflag;
    }

    int waitForEnd() {
        int status = 0;
        for (int i = 0; i < 1000 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
            readScreen(0.02);
        }
        pid_ = -1;
        return status;
    }

    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) {
            close(master_);
        }
        if (terminal_ >= 0) {
            close(terminal_);
        }
    }

    pid_t pid_ = -1;
    int master_ = -1;
    int terminal_ = -1;
    std::string screen_;
};

TEST_F(PlayOnTerminal, AKeyEndsPlaybackAndTheTerminalIsRestored) {
    ScratchDirectory scratch;
    start(scratch.file("capture.raw"));
    const tcflag_t before = ECHO | ICANON;  // a new terminal's line editing
    // The status line shows once the play runs, the terminal set up for keys before it.
    ASSERT_TRUE(readScreenUntil("order 0/", 30)) << screen_;
    const tcflag_t playing = localModes();
    EXPECT_EQ(playing & (ECHO | ICANON), 0u) << "keys would wait for Enter and be echoed";
    EXPECT_NE(playing & ISIG, 0u) << "Ctrl-C would no longer interrupt";
    ASSERT_EQ(write(master_, "q", 1), 1);
    const int status = waitForEnd();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(localModes() & (ECHO | ICANON), before & (ECHO | ICANON));
    EXPECT_NE(screen_.find("order 0/"), std::string::npos) << screen_;
    EXPECT_NE(screen_.find(" pattern "), std::string::npos) << screen_;
    EXPECT_NE(screen_.find(" line "), std::string::npos) << screen_;
    EXPECT_EQ(screen_.find('q'), std::string::npos) << "the key was echoed";
}

TEST_F(PlayOnTerminal, CtrlCEndsPlaybackAsAnInterruptAndTheTerminalIsRestored) {
    for (const bool view : {false, true}) {
        SCOPED_TRACE(view ? "full-screen view" : "status line");
        ScratchDirectory scratch;
        start(scratch.file("capture.raw"), view);
        const tcflag_t before = ECHO | ICANON;
        ASSERT_TRUE(readScreenUntil(view ? "built-in tune" : "order 0/", 30)) << screen_;
        ASSERT_EQ(localModes() & ECHO, 0u);
        ASSERT_EQ(write(master_, "\x03", 1), 1);
        const int status = waitForEnd();
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGINT);
        EXPECT_EQ(localModes() & (ECHO | ICANON), before & (ECHO | ICANON));
        const std::vector<float> heard = readCapture(scratch.file("capture.raw"));
        ASSERT_GT(heard.size(), 256u);
        EXPECT_LT(audio_analysis::peak(slice(heard, heard.size() - 256, heard.size())), 1e-3)
            << "the interrupt skipped the final reset";
        TearDown();
        master_ = terminal_ = -1;
        screen_.clear();
    }
}

}  // namespace
