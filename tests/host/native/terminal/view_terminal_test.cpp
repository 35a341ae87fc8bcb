// fmtune play on a real pseudo-terminal: tmux runs it in a pane of a known size, types its keys
// and hands back the screen as text.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/native/support/disk_audio.h"
#include "tests/host/native/support/fmtune_process.h"
#include "tests/host/native/support/tmux_pane.h"

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// `fmtune play ARGS` in a pane as the view's tests run it: SDL's disk driver writing what the
// device plays to `capture`, and the exit status said on the pane once fmtune ends.
std::string playInPane(const std::string& capture, const std::string& args) {
    return "env TERM=xterm SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + capture + " " +
           FMTUNE_BINARY + " play" + args + "; echo fmtune-ended-$?";
}

// Whether fmtune ended with status 0 within `seconds`.
bool endsWithStatus0(const TmuxPane& pane, double seconds = 10) {
    return pane.waitFor([](const std::string& s) { return contains(s, "fmtune-ended-0"); },
                        seconds);
}

// "0:07 / 3:34" on the second line.
std::string elapsedOn(const std::string& screen) {
    const size_t slash = screen.find(" / ");
    if (slash == std::string::npos || slash < 4) {
        return "";
    }
    const size_t start = screen.rfind(' ', slash - 1);
    return screen.substr(start + 1, slash - start - 1);
}

// Channel `index`'s cell of the meter line, the one above the key line at the bottom.
std::string meterCell(const std::string& screen, size_t index) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = screen.find('\n'); end != std::string::npos;
         start = end + 1, end = screen.find('\n', start)) {
        lines.push_back(screen.substr(start, end - start));
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    if (lines.size() < 2) {
        return "";
    }
    const std::string& meters = lines[lines.size() - 2];
    size_t bar = 0;
    for (size_t i = 0; i <= index; ++i) {
        bar = meters.find('|', bar);
        if (bar == std::string::npos) {
            return "";
        }
        ++bar;
    }
    return meters.substr(bar, 11);
}

// The order position the view's order list marks, counted from 0; -1 when none is marked.
int markedPosition(const std::string& screen) {
    const size_t start = screen.find("\norder ");
    if (start == std::string::npos) {
        return -1;
    }
    std::istringstream entries(screen.substr(start + 7, screen.find('\n', start + 1) - start - 7));
    std::string entry;
    for (int position = 0; entries >> entry; ++position) {
        if (entry.front() == '[') {
            return position;
        }
    }
    return -1;
}

TEST(ViewTerminal, ShowsTheGridAndAnswersTheKeys) {
    if (run("command -v tmux").empty()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    ScratchDirectory files;
    const std::string command = playInPane(files.file("capture.raw"), "");
    TmuxPane pane(command, 120, 30);
    ASSERT_TRUE(pane.waitFor(
        [](const std::string& s) { return contains(s, "|... .. ....") && contains(s, "[0]"); }, 10))
        << pane.screen();
    EXPECT_TRUE(contains(pane.screen(), "fmtune  built-in tune"));

    // Pause stops time; resume lets it go on.
    pane.keys("Space");
    ASSERT_TRUE(pane.waitFor([](const std::string& s) { return contains(s, "PAUSED"); }, 5));
    const std::string paused = elapsedOn(pane.screen());
    // The device plays on, silence, while the time stands.
    ASSERT_TRUE(waitForMoreCapture(files.file("capture.raw"), 1.5, 30));
    EXPECT_EQ(elapsedOn(pane.screen()), paused);
    pane.keys("Space");
    EXPECT_TRUE(pane.waitFor(
        [&](const std::string& s) { return !contains(s, "PAUSED") && elapsedOn(s) != paused; }, 5));

    // The right arrow moves to the next order position; three presses at once, three positions,
    // each counted from where the one before it asked to go, and one back from there.
    pane.keys("Right");
    EXPECT_TRUE(pane.waitFor([](const std::string& s) { return contains(s, "[1]"); }, 5))
        << pane.screen();
    pane.keys("Right Right Right");
    EXPECT_TRUE(pane.waitFor([](const std::string& s) { return markedPosition(s) == 4; }, 5))
        << pane.screen();
    pane.keys("Left");
    EXPECT_TRUE(pane.waitFor([](const std::string& s) { return markedPosition(s) == 3; }, 5))
        << pane.screen();

    // Channel 3 plays an arpeggio throughout; muted, its meter falls silent and says so.
    EXPECT_TRUE(
        pane.waitFor([](const std::string& s) { return meterCell(s, 2).find('#') == 0; }, 5))
        << pane.screen();
    pane.keys("3");
    EXPECT_TRUE(pane.waitFor(
        [](const std::string& s) { return meterCell(s, 2).find("muted") != std::string::npos; }, 5))
        << pane.screen();
    EXPECT_EQ(meterCell(pane.screen(), 2).find('#'), std::string::npos);

    pane.keys("q");
    EXPECT_TRUE(endsWithStatus0(pane)) << pane.screen();
}

// The time the view's second line starts with, "1:05 / 3:34" as 65; -1 when it shows none.
int secondsOn(const std::string& screen) {
    const size_t line = screen.find('\n');
    int minutes = 0;
    int seconds = 0;
    char slash = 0;
    if (line == std::string::npos ||
        std::sscanf(screen.c_str() + line + 1, "%d:%d %c", &minutes, &seconds, &slash) != 3 ||
        slash != '/') {
        return -1;
    }
    return minutes * 60 + seconds;
}

// The time keys move the play by 5 and 30 seconds, and the bar beside the time follows.
TEST(ViewTerminal, SeeksByTimeAndShowsHowFarItHasGot) {
    if (run("command -v tmux").empty()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    ScratchDirectory files;
    const std::string command = playInPane(files.file("capture.raw"), "");
    TmuxPane pane(command, 120, 30);
    ASSERT_TRUE(pane.waitFor([](const std::string& s) { return contains(s, "[0]"); }, 30))
        << pane.screen();
    pane.keys("Space");  // paused, the time moves only by the keys
    ASSERT_TRUE(pane.waitFor([](const std::string& s) { return contains(s, "PAUSED"); }, 10));
    const int from = secondsOn(pane.screen());
    pane.type(">>.");
    ASSERT_TRUE(pane.waitFor([&](const std::string& s) { return secondsOn(s) == from + 65; }, 30))
        << pane.screen();
    // 65 of the tune's 214 seconds: 7 of the bar's 24 cells.
    EXPECT_TRUE(contains(pane.screen(), " [#######-----------------]  speed ")) << pane.screen();
    pane.type(",");
    ASSERT_TRUE(pane.waitFor([&](const std::string& s) { return secondsOn(s) == from + 60; }, 30))
        << pane.screen();
    pane.type("<<<");
    ASSERT_TRUE(pane.waitFor([&](const std::string& s) { return secondsOn(s) == 0; }, 30))
        << "back past the start is the start\n"
        << pane.screen();
    EXPECT_TRUE(contains(pane.screen(), " [------------------------]  speed ")) << pane.screen();
    pane.keys("q");
    EXPECT_TRUE(endsWithStatus0(pane)) << pane.screen();
}

// A playlist in the view: its title says which of how many plays, n and p step through the list
// (back from the first is the first again; quick presses each count), the volume set stays set,
// past the last the play ends.
TEST(ViewTerminal, NAndPStepThroughAPlaylist) {
    if (run("command -v tmux").empty()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    ScratchDirectory files;
    const std::string examples = std::string(FMTUNE_EXAMPLES_DIR) + "/";
    const std::string command =
        playInPane(files.file("capture.raw"), " " + examples + "harbour.tune " + examples +
                                                  "lanterns.tune " + examples + "clockwork.tune");
    TmuxPane pane(command, 120, 30);
    const auto showing = [&](const std::string& title, const std::string& place) {
        return pane.waitFor(
            [&](const std::string& s) {
                return s.rfind("fmtune  " + title, 0) == 0 &&
                       s.substr(0, s.find('\n')).find("  " + place) != std::string::npos;
            },
            30);
    };
    ASSERT_TRUE(showing("Harbour", "1/3")) << pane.screen();
    pane.type("+");
    ASSERT_TRUE(pane.waitFor([](const std::string& s) { return contains(s, "volume 110%"); }, 10));
    pane.type("n");
    ASSERT_TRUE(showing("Lanterns", "2/3")) << pane.screen();
    EXPECT_TRUE(contains(pane.screen(), "volume 110%")) << "the volume set stays set";
    pane.type("p");
    ASSERT_TRUE(showing("Harbour", "1/3")) << pane.screen();
    pane.type("p");
    ASSERT_TRUE(showing("Harbour", "1/3")) << pane.screen();
    pane.type("n");
    ASSERT_TRUE(showing("Lanterns", "2/3")) << pane.screen();
    pane.type("pnn");  // at once: each counts, one after another
    ASSERT_TRUE(showing("Clockwork", "3/3")) << pane.screen();
    pane.type("n");
    EXPECT_TRUE(endsWithStatus0(pane, 30)) << pane.screen();
}

// The view's pages at 80x24 and 160x48: the keys, and the effect reference that End scrolls to
// its last command; Esc closes the page and the play goes on.
TEST(ViewTerminal, ThePagesFitAndScrollAt80x24And160x48) {
    if (run("command -v tmux").empty()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    for (const auto& size : {std::pair<int, int>{80, 24}, std::pair<int, int>{160, 48}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        ScratchDirectory files;
        const std::string command = playInPane(files.file("capture.raw"), "");
        TmuxPane pane(command, size.first, size.second, std::to_string(size.first));
        ASSERT_TRUE(
            pane.waitFor([](const std::string& s) { return contains(s, "? keys  q end  "); }, 30))
            << pane.screen();
        pane.type("?");
        ASSERT_TRUE(pane.waitFor([](const std::string& s) { return contains(s, "  Keys\n"); }, 10))
            << pane.screen();
        EXPECT_TRUE(contains(pane.screen(), "  , .        5 seconds back / on")) << pane.screen();
        pane.type("e");
        ASSERT_TRUE(
            pane.waitFor([](const std::string& s) { return contains(s, "  Effects\n"); }, 10))
            << pane.screen();
        pane.keys("End");
        ASSERT_TRUE(pane.waitFor(
            [](const std::string& s) { return contains(s, "  1FPP  in an instrument riff"); }, 10))
            << pane.screen();
        pane.keys("Escape");
        ASSERT_TRUE(pane.waitFor(
            [](const std::string& s) { return !contains(s, "  Effects") && contains(s, "|... "); },
            10))
            << pane.screen();
        pane.type("q");
        EXPECT_TRUE(endsWithStatus0(pane)) << pane.screen();
    }
}

// A watched source in the view: an edit shows in the grid, a build error stands in the view (whole,
// on as many lines as it takes) while the last good build plays on, and goes once the source
// builds again; a build's warnings stand as its error does, the first with their count, all of
// them behind w.
TEST(ViewTerminal, AWatchedSourceShowsItsEditsAndItsBuildErrors) {
    if (run("command -v tmux").empty()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    ScratchDirectory files;
    const std::string source = files.file("song.tune");
    // 16 rows, so that the grid shows all of them wherever the play is.
    const auto save = [&](const std::string& note, const std::string& instrument = "01") {
        const std::string text =
            "tune\n    speed 6\n    rate 131\n"
            "instrument 01 \"Sine\"\n    op 1 ..S. 1 0 0 15 4 0 8 0\n"
            "order 0\npattern 0 rows 16\n00 | " +
            note + " " + instrument + " .... | | | | | | | |\n";
        writeFile(source, std::vector<uint8_t>(text.begin(), text.end()));
    };
    save("A-4");
    const std::string command = playInPane(files.file("capture.raw"), " " + source + " --watch");
    TmuxPane pane(command, 120, 30);
    ASSERT_TRUE(pane.waitFor([](const std::string& s) { return contains(s, "|A-4 01 ....|"); }, 10))
        << pane.screen();

    save("C-5");
    EXPECT_TRUE(pane.waitFor([](const std::string& s) { return contains(s, "|C-5 01 ....|"); }, 10))
        << pane.screen();
    // A good save is marked on the title line, and stays marked.
    EXPECT_TRUE(pane.waitFor([](const std::string& s) { return contains(s, "rebuilt 1 at "); }, 5))
        << pane.screen();

    save("~~~");
    const std::string error = "song.tune:8:6: expected a note";
    ASSERT_TRUE(pane.waitFor([&](const std::string& s) { return contains(s, error); }, 10))
        << pane.screen();
    const std::string elapsed = elapsedOn(pane.screen());
    EXPECT_TRUE(pane.waitFor(
        [&](const std::string& s) {
            return elapsedOn(s) != elapsed && contains(s, "|C-5 01 ....|") && contains(s, error);
        },
        5))
        << "the last good build plays on, the error still shown\n"
        << pane.screen();
    EXPECT_TRUE(contains(pane.screen(), "got '~~~'")) << "the error is cut\n" << pane.screen();
    pane.keys("+");  // a key clears passing notices, not this one
    ASSERT_TRUE(pane.waitFor([](const std::string& s) { return contains(s, "volume 110%"); }, 10))
        << pane.screen();
    EXPECT_TRUE(contains(pane.screen(), error)) << pane.screen();

    save("E-5", "02");
    const std::string warning = "song.tune:8:10: warning: instrument 02 is not defined";
    ASSERT_TRUE(pane.waitFor(
        [&](const std::string& s) {
            return contains(s, "|E-5 02 ....|") && !contains(s, error) && contains(s, warning) &&
                   contains(s, "(w shows it)") && contains(s, "rebuilt 2 at ");
        },
        10))
        << pane.screen();
    pane.keys("w");
    ASSERT_TRUE(pane.waitFor(
        [&](const std::string& s) {
            return contains(s, "The latest build said") && !contains(s, "|E-5 02 ....|");
        },
        10))
        << pane.screen();
    pane.keys("Escape");
    ASSERT_TRUE(pane.waitFor([](const std::string& s) { return contains(s, "|E-5 02 ....|"); }, 10))
        << "Esc closes the page, it does not end the play\n"
        << pane.screen();

    save("D-5");
    EXPECT_TRUE(pane.waitFor(
        [&](const std::string& s) {
            return contains(s, "|D-5 01 ....|") && !contains(s, error) && !contains(s, warning) &&
                   contains(s, "rebuilt 3 at ");
        },
        10))
        << pane.screen();

    pane.keys("q");
    EXPECT_TRUE(endsWithStatus0(pane)) << pane.screen();
}

// One screen line read with its escape sequences: its text, whether its first character is
// drawn bold, whether in reverse or on a background colour (the playing line), and whether any
// character of it has a colour of its own.
struct StyledLine {
    std::string text;
    bool boldFirst = false;
    bool markedFirst = false;
    bool coloured = false;
};

StyledLine readStyled(const std::string& line) {
    StyledLine out;
    bool bold = false;
    bool marked = false;
    for (size_t i = 0; i < line.size();) {
        if (line.compare(i, 2, "\x1b[") != 0) {
            if (out.text.empty()) {
                out.boldFirst = bold;
                out.markedFirst = marked;
            }
            out.text += line[i++];
            continue;
        }
        const size_t end = line.find('m', i);
        std::istringstream params(line.substr(i + 2, end - i - 2));
        std::string param;
        while (std::getline(params, param, ';')) {
            const int code = param.empty() ? 0 : std::stoi(param);
            bold = code == 1 || (bold && code != 0 && code != 22);
            marked = code == 7 || (code >= 40 && code <= 47) ||
                     (marked && code != 0 && code != 27 && code != 49);
            out.coloured |= (code >= 30 && code <= 38) || (code >= 40 && code <= 48) ||
                            (code >= 90 && code <= 107);
        }
        i = end == std::string::npos ? line.size() : end + 1;
    }
    return out;
}

// Colours per kind of field where the terminal has them; none with NO_COLOR or on a terminal
// without them, where the view is drawn in bold, dim, underline and reverse alone. Either way the
// beat rows stand out.
TEST(ViewTerminal, ColoursWhereTheTerminalHasThemPlainWhereNotAndBeatRowsEitherWay) {
    if (run("command -v tmux").empty()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    struct Terminal {
        const char* environment;
        bool colours;
    };
    for (const Terminal terminal :
         {Terminal{"TERM=xterm-256color", true}, Terminal{"TERM=xterm-256color NO_COLOR=1", false},
          Terminal{"TERM=vt100", false}}) {
        ScratchDirectory files;
        const std::string command =
            std::string("env ") + terminal.environment +
            " SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + files.file("capture.raw") + " " +
            FMTUNE_BINARY + " play " + FMTUNE_SOURCE_DIR + "/examples/clockwork.tune";
        TmuxPane pane(command, 120, 30);
        // Two seconds in, the grid is full of rows.
        ASSERT_TRUE(pane.waitFor([](const std::string& s) { return contains(s, "0:02 / "); }, 10))
            << pane.screen();
        pane.keys("Space");  // a still screen to read
        ASSERT_TRUE(pane.waitFor([](const std::string& s) { return contains(s, "PAUSED"); }, 5));
        std::istringstream lines(pane.styledScreen());
        std::string line;
        bool coloured = false;
        unsigned beats = 0;
        unsigned rows = 0;
        while (std::getline(lines, line)) {
            const StyledLine styled = readStyled(line);
            coloured |= styled.coloured;
            if (styled.text.size() < 3 || styled.text[2] != '|' ||
                std::isxdigit(static_cast<unsigned char>(styled.text[0])) == 0 ||
                styled.markedFirst) {
                continue;
            }
            const int row = std::stoi(styled.text.substr(0, 2), nullptr, 16);
            EXPECT_EQ(styled.boldFirst, row % 4 == 0) << terminal.environment << ": " << line;
            beats += row % 4 == 0 ? 1 : 0;
            ++rows;
        }
        EXPECT_EQ(coloured, terminal.colours) << terminal.environment;
        EXPECT_GE(rows, 16u) << terminal.environment;
        EXPECT_GE(beats, 4u) << terminal.environment;
    }
}

// A register log in the view: its own header over the nine meters, and the keys that apply to it.
TEST(ViewTerminal, ARegisterLogShowsItsHeaderAndMetersAndAnswersTheKeys) {
    if (run("command -v tmux").empty()) {
        GTEST_SKIP() << "tmux is not installed";
    }
    ScratchDirectory files;
    const std::string log = files.file("tune.vgm");
    ASSERT_EQ(runFmtune({"export", "-o", log, "--loops", "2"}).status, 0);
    const std::string command = playInPane(files.file("capture.raw"), " " + log);
    TmuxPane pane(command, 120, 24);
    // Some channel's meter shows sound; that is the one to mute.
    size_t sounding = 9;
    ASSERT_TRUE(pane.waitFor(
        [&](const std::string& s) {
            for (size_t c = 0; c < 9; ++c) {
                if (meterCell(s, c).find('#') == 0) {
                    sounding = c;
                    return true;
                }
            }
            return false;
        },
        10))
        << pane.screen();
    const std::string screen = pane.screen();
    EXPECT_TRUE(contains(screen, "fmtune  built-in tune")) << screen;
    EXPECT_TRUE(contains(screen, "VGM 1.71, OPL3")) << screen;
    EXPECT_TRUE(contains(screen, "loop 1")) << screen;
    EXPECT_TRUE(contains(screen, "no patterns")) << screen;

    pane.keys("Space");
    ASSERT_TRUE(pane.waitFor([](const std::string& s) { return contains(s, "PAUSED"); }, 5));
    const std::string paused = elapsedOn(pane.screen());
    // The device plays on, silence, while the time stands.
    ASSERT_TRUE(waitForMoreCapture(files.file("capture.raw"), 1.5, 30));
    EXPECT_EQ(elapsedOn(pane.screen()), paused);
    pane.keys("Space");
    EXPECT_TRUE(pane.waitFor(
        [&](const std::string& s) { return !contains(s, "PAUSED") && elapsedOn(s) != paused; }, 5));

    pane.keys(std::to_string(sounding + 1));
    EXPECT_TRUE(pane.waitFor(
        [&](const std::string& s) {
            return meterCell(s, sounding).find("muted") != std::string::npos;
        },
        5))
        << pane.screen();
    pane.keys("+");
    EXPECT_TRUE(pane.waitFor([](const std::string& s) { return contains(s, "volume 110%"); }, 5))
        << pane.screen();

    pane.keys("Escape");
    EXPECT_TRUE(endsWithStatus0(pane)) << pane.screen();
}

}  // namespace
