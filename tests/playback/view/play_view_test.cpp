#include "playback/view/play_view.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/tune_authoring.h"
#include "playback/model/play_model.h"
#include "playback/timing/tune_timing.h"
#include "playback/timing/write_pacing.h"
#include "playback/view/play_status.h"
#include "tests/playback/view/view_fixture.h"
#include "tune/builtin_tune.h"

namespace {

// Plays until tick `tick` has run, and no further.
void playThroughTick(PlayModel& model, uint64_t tick) {
    const uint64_t lastFrame = pacing::tickStartFrame(tick, 52);
    std::vector<float> block(2 * 4096);
    while (model.frame() <= lastFrame) {
        const uint64_t left = lastFrame + 1 - model.frame();
        model.render(block.data(), static_cast<size_t>(std::min<uint64_t>(left, 4096)));
    }
}

// The order list line of a view of `width` columns.
std::string orderLine(const TuneDisplay& display, const PlaySnapshot& play, int width) {
    return layoutView(display, play, ViewSettings{}, width, 12)[2].text;
}

std::string textOf(const std::vector<ViewLine>& lines) {
    std::string text;
    for (const ViewLine& line : lines) {
        text += line.text + "\n";
    }
    return text;
}

struct Fixture {
    std::vector<uint8_t> image = view_fixture::image();
    TuneDisplay display = describeTune(image.data(), "fixture.tune");
};

TEST(PlayView, ShowsThePlayingLineInTheMiddleOfThePatternWithItsNeighbours) {
    Fixture fixture;
    PlayModel model(fixture.image.data());
    playThroughTick(model, 41);  // speed 5 from line 0: tick 41 plays line 08
    PlaySnapshot play = snapshotOf(model);
    play.peaksMeasured = true;
    play.peaks = {32767, 1200, 0, 0, 0, 0, 0, 0, 0};
    ViewSettings settings;
    settings.audible = allPlayerChannels & ~0x4;  // channel 3 muted

    const std::vector<ViewLine> lines = layoutView(fixture.display, play, settings, 62, 12);
    EXPECT_EQ(textOf(lines),
              "fmtune  Fixture in A                                    loop 1\n"
              "0:00 / 0:10 [------]  speed 5  rate 52/s  beat 4  volume 100% \n"
              "order  [0]  1   2  >1 \n"
              "  |1 01 Bass  |2 02 Lead  |3 --       |4 --       |5 --       \n"
              "05|... .. ....|... .. ....|... .. ....|... .. ....|... .. ....\n"
              "06|... .. ....|... .. ....|... .. ....|... .. ....|... .. ....\n"
              "07|... .. ....|... .. ....|... .. ....|... .. ....|... .. ....\n"
              "08|E-2 ++ ....|C-5 ++ ....|... .. ....|... .. ....|... .. ....\n"
              "09|... .. ....|... .. ....|... .. ....|... .. ....|... .. ....\n"
              "0A|... .. ....|... .. ....|... .. ....|... .. ....|... .. ....\n"
              "  |###########|#########  |  muted    |           |           \n"
              "? keys  q end  [ ] channels  space pause  <- -> order\n");
    // The playing line stands out from its neighbours, and the muted channel's heading is marked.
    ASSERT_FALSE(lines[7].spans.empty());
    for (const ViewSpan& span : lines[7].spans) {
        EXPECT_EQ(span.style, ViewStyle::Playing);
    }
    EXPECT_EQ(lines[7].spans.back().start + lines[7].spans.back().length, lines[7].text.size());
    bool mutedHeading = false;
    for (const ViewSpan& span : lines[3].spans) {
        mutedHeading |=
            span.style == ViewStyle::Muted && lines[3].text.substr(span.start, 1) == "3";
    }
    EXPECT_TRUE(mutedHeading);
}

TEST(PlayView, AfterASeekShowsTheNewPositionAndScrollsChannelsThatDoNotFit) {
    Fixture fixture;
    PlayModel model(fixture.image.data());
    ASSERT_TRUE(model.skipTo(2));
    playThroughTick(model, model.ticks() + 1);  // the first line step of position 2
    ViewSettings settings;
    settings.firstChannel = 1;
    settings.paused = true;
    const std::vector<ViewLine> lines =
        layoutView(fixture.display, snapshotOf(model), settings, 40, 9);
    EXPECT_EQ(textOf(lines),
              "fmtune  Fixture in A      loop 1  PAUSED\n"
              "0:06 / 0:10 [###---]  speed 3  rate 52/s\n"
              "order   0   1  [2] >1 \n"
              "  |2 02 Lead  |3 --       |4 --       \n"
              "\n"  // no line before the first
              "00|C-5 02 ....|... .. ....|... .. ....\n"
              "01|... .. ....|... .. ....|... .. ....\n"
              "  |           |           |           \n"
              "? keys  q end  [ ] channels  space pause\n");
}

TEST(PlayView, ARegisterLogShowsMetersWithoutAGrid) {
    TuneDisplay log;
    log.title = "capture.vgm";
    log.hasPatterns = false;
    PlaySnapshot play;
    play.peaksMeasured = true;
    play.peaks.fill(16384);
    const std::vector<ViewLine> lines = layoutView(log, play, ViewSettings{}, 120, 10);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_NE(textOf(lines).find("no patterns"), std::string::npos);
    EXPECT_EQ(lines[8].text.find("|##########"), 2u);  // -6 dB fills 10 of 11 cells
}

// 80x24, small and odd sizes, a wide screen: every line within its width, the grid still there
// wherever there is room for a row of it.
TEST(PlayView, EveryLineFitsItsWidthAtAnySize) {
    for (const bool builtIn : {false, true}) {
        const std::vector<uint8_t> image =
            builtIn ? std::vector<uint8_t>(builtinTuneImage, builtinTuneImage + builtinTuneSize)
                    : view_fixture::image();
        const TuneDisplay display = describeTune(image.data(), "tune");
        PlayModel model(image.data());
        playThroughTick(model, 100);
        const PlaySnapshot play = snapshotOf(model);
        for (const int width : {1, 10, 13, 40, 79, 80, 120, 200}) {
            for (const int height : {1, 3, 7, 12, 24, 50}) {
                const std::vector<ViewLine> lines =
                    layoutView(display, play, ViewSettings{}, width, height);
                ASSERT_EQ(lines.size(), static_cast<size_t>(height));
                bool playing = false;
                for (const ViewLine& line : lines) {
                    EXPECT_LE(line.text.size(), static_cast<size_t>(width));
                    for (const ViewSpan& span : line.spans) {
                        EXPECT_LE(span.start + span.length, line.text.size());
                        playing |= span.style == ViewStyle::Playing;
                    }
                }
                EXPECT_EQ(playing, height >= 7) << builtIn << " " << width << "x" << height;
            }
        }
    }
}

TEST(PlayView, MeterFollowsTheLevelInDecibels) {
    struct Case {
        uint16_t peak;
        unsigned cells;
    };
    // 48 dB up to one operator's full swing, 4095; a slot at rest gives 1, which is no sound.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{16, 0}, Case{4095, 11}, Case{8190, 11},
                         Case{2048, 10}, Case{1000, 8}, Case{129, 4}, Case{32767, 11}}) {
        EXPECT_EQ(meterCells(c.peak, 11), c.cells) << c.peak;
    }
    EXPECT_EQ(meterCells(2048, 40), 35u);
}

// The headings of the channels shown, column by column, their lines joined.
std::vector<std::string> headings(const std::vector<ViewLine>& lines, size_t count) {
    std::vector<std::string> columns;
    for (size_t l = 3; l < 3 + count; ++l) {
        std::istringstream parts(lines[l].text.substr(2));
        std::string part;
        std::getline(parts, part, '|');  // before the first bar
        for (size_t c = 0; std::getline(parts, part, '|'); ++c) {
            while (!part.empty() && part.back() == ' ') {
                part.pop_back();
            }
            if (columns.size() <= c) {
                columns.emplace_back();
            }
            if (!part.empty()) {
                columns[c] += (columns[c].empty() ? "" : " ") + part;
            }
        }
    }
    return columns;
}

// The grid's rows on screen: their number (-1 for a line that is no row) and whether each is
// marked as a beat.
std::vector<std::pair<int, bool>> gridRows(const std::vector<ViewLine>& lines) {
    std::vector<std::pair<int, bool>> rows;
    for (const ViewLine& line : lines) {
        const bool row = line.text.size() > 3 && std::isxdigit(line.text[0]) != 0 &&
                         std::isxdigit(line.text[1]) != 0 && line.text[2] == '|';
        rows.emplace_back(row ? std::stoi(line.text.substr(0, 2), nullptr, 16) : -1, line.beatRow);
    }
    return rows;
}

// At 120 columns the built-in tune's heading holds each instrument's whole name, over two lines
// where one is too short; the beat rows are marked, every 4 rows unless the listener says else.
TEST(PlayView, AWideViewShowsWholeInstrumentNamesAndMarksTheBeatRows) {
    const TuneDisplay display = describeTune(builtinTuneImage, "built-in");
    PlayModel model(builtinTuneImage);
    playThroughTick(model, 12 * 52);
    const PlaySnapshot play = snapshotOf(model);
    ViewSettings settings;
    std::vector<ViewLine> lines = layoutView(display, play, settings, 120, 30);
    const std::vector<std::string> shown = headings(lines, 2);
    ASSERT_EQ(shown.size(), size_t{playerChannelCount}) << textOf(lines);
    unsigned named = 0;
    for (unsigned c = 0; c < playerChannelCount; ++c) {
        const uint8_t instrument = play.instruments[c];
        std::string expected = std::to_string(c + 1) + " --";
        if (instrument != 0) {
            char number[4];
            std::snprintf(number, sizeof number, "%02X", instrument);
            expected =
                std::to_string(c + 1) + " " + number + " " + display.instrumentNames.at(instrument);
            ++named;
        }
        EXPECT_EQ(shown[c], expected) << textOf(lines);
    }
    EXPECT_GE(named, 6u);
    EXPECT_NE(textOf(lines).find("Drawbar"), std::string::npos);

    for (const unsigned beat : {4u, 3u, 0u}) {
        settings.beatRows = beat;
        lines = layoutView(display, play, settings, 120, 30);
        unsigned marked = 0;
        for (const auto& [row, beatRow] : gridRows(lines)) {
            const bool playingRow = row == play.line;
            const bool onBeat = row >= 0 && beat != 0 && row % static_cast<int>(beat) == 0;
            EXPECT_EQ(beatRow, onBeat && !playingRow) << "beat " << beat << ", row " << row;
            marked += beatRow ? 1 : 0;
        }
        EXPECT_EQ(marked > 0, beat != 0) << beat;
    }
}

// Past a pattern's last row the next one's first rows show, dimmed: after a short pattern's
// last row, from row 00; after a row whose jump ends the pattern, from the row it names; past the
// order list's end, the first position's.
TEST(PlayView, PastThePatternsLastRowComeTheNextPatternsFirstRowsDimmed) {
    const char source[] = R"(tune
    speed 2
    rate 131
instrument 01 "Sine"
    op 1 ..S. 1 0 0 15 4 0 8 0
order 0 1 2
pattern 0 rows 8
00 | C-4 01 ....
06 | E-4 ++ ....
pattern 1
00 | G-4 01 ....
03 | A-4 ++ 0D05
pattern 2
05 | B-4 01 ....
3F | D-5 ++ ....
)";
    const authoring::BuildResult built = authoring::buildTune(source, "next.tune");
    ASSERT_FALSE(built.refusal) << built.refusal.reason;
    const TuneDisplay display = describeTune(built.image.data(), "next.tune");
    struct Case {
        uint8_t order;
        int pattern;
        uint8_t line;
        std::vector<int> rowsAfter;  // the rows below the playing line
        const char* firstNext;       // the first of them from the next pattern
        size_t nextFrom;             // how many rows below the playing line the next begins
    };
    const Case cases[] = {
        {0, 0, 5, {6, 7, 0, 1}, "G-4 01 ....", 3},
        {1, 1, 2, {3, 5, 6, 7}, "B-4 01 ....", 2},
        {2, 2, 0x3E, {0x3F, 0, 1, 2}, "C-4 01 ....", 2},
    };
    for (const Case& c : cases) {
        PlaySnapshot play;
        play.order = c.order;
        play.pattern = static_cast<int16_t>(c.pattern);
        play.line = c.line;
        const std::vector<ViewLine> lines = layoutView(display, play, ViewSettings{}, 40, 20);
        const std::vector<std::pair<int, bool>> rows = gridRows(lines);
        size_t playing = 0;
        while (playing < lines.size() && (lines[playing].spans.empty() ||
                                          lines[playing].spans[0].style != ViewStyle::Playing)) {
            ++playing;
        }
        ASSERT_LT(playing + c.rowsAfter.size(), lines.size()) << textOf(lines);
        for (size_t i = 0; i < c.rowsAfter.size(); ++i) {
            const ViewLine& line = lines[playing + 1 + i];
            EXPECT_EQ(rows[playing + 1 + i].first, c.rowsAfter[i]) << textOf(lines);
            const bool next = i + 1 >= c.nextFrom;
            bool dim = true;
            for (const ViewSpan& span : line.spans) {
                dim &= span.style == ViewStyle::Dim;
            }
            EXPECT_EQ(dim, next) << "row " << c.rowsAfter[i] << "\n" << textOf(lines);
            EXPECT_FALSE(next && line.beatRow) << textOf(lines);
        }
        EXPECT_EQ(lines[playing + c.nextFrom].text.substr(3, 11), c.firstNext) << textOf(lines);
    }
}

// The order list holds the playing position wherever it is, and says where entries are left
// out; a jump shows as >P, the patterns as the source numbers them.
TEST(PlayView, TheOrderListKeepsThePlayingPositionInSightAndMarksWhereItIsCut) {
    const TuneDisplay display = describeTune(builtinTuneImage, "built-in");
    ASSERT_EQ(display.orders.size(), 29u);
    struct Case {
        uint8_t order;
        int width;
        bool cutBefore;
        bool cutAfter;
    };
    for (const Case c : {Case{0, 60, false, true}, Case{14, 60, true, true},
                         Case{28, 60, true, false}, Case{28, 200, false, false}}) {
        PlaySnapshot play;
        play.order = c.order;
        const std::string line = orderLine(display, play, c.width);
        const std::string marked = "[" + std::to_string(display.orders[c.order]) + "]";
        EXPECT_NE(line.find(marked), std::string::npos) << line;
        EXPECT_EQ(line.compare(6, 4, " ...") == 0, c.cutBefore) << line;
        EXPECT_EQ(line.size() >= 3 && line.compare(line.size() - 3, 3, "...") == 0, c.cutAfter)
            << line;
        EXPECT_LE(line.size(), static_cast<size_t>(c.width));
    }
    TuneDisplay jumps;
    jumps.orders = {0, 10, 0x82};
    EXPECT_EQ(orderLine(jumps, PlaySnapshot{}, 40), "order  [0] 10  >2 ");
}
// Each field of a cell in a style of its kind, what says nothing dimmed, a muted channel all dim.
TEST(PlayView, CellsShowTheirFieldsInStylesOfTheirKind) {
    Fixture fixture;
    PlaySnapshot play;
    play.order = 1;
    play.pattern = 1;
    play.line = 2;  // row 00 above: "A-2 01 ...." and "E-5 02 0C30"
    ViewSettings settings;
    std::vector<ViewLine> lines = layoutView(fixture.display, play, settings, 62, 16);
    const auto rowLine = [&lines](const std::string& number) {
        for (const ViewLine& line : lines) {
            if (line.text.compare(0, 3, number + "|") == 0) {
                return line;
            }
        }
        return ViewLine{};
    };
    const auto styleAt = [](const ViewLine& line, size_t at) {
        for (const ViewSpan& span : line.spans) {
            if (at >= span.start && at < span.start + span.length) {
                return span.style;
            }
        }
        return ViewStyle::Plain;
    };
    ViewLine row = rowLine("00");
    ASSERT_EQ(row.text.substr(15, 11), "E-5 02 0C30") << textOf(lines);
    EXPECT_EQ(styleAt(row, 15), ViewStyle::Note);
    EXPECT_EQ(styleAt(row, 19), ViewStyle::Instrument);
    EXPECT_EQ(styleAt(row, 22), ViewStyle::Command);
    EXPECT_EQ(styleAt(row, 10), ViewStyle::Dim);  // channel 1's "...." command field
    EXPECT_EQ(styleAt(row, 27), ViewStyle::Dim);  // channel 3's empty note
    settings.audible = allPlayerChannels & ~0x2;  // channel 2 muted
    lines = layoutView(fixture.display, play, settings, 62, 16);
    row = rowLine("00");
    for (const size_t at : {15u, 19u, 22u}) {
        EXPECT_EQ(styleAt(row, at), ViewStyle::Dim) << at;
    }
}

// Past the first repeat the time runs within the loop against the loop's own length, and the
// time round is counted; the status line says the same, with its line in hex as the grid has it.
TEST(PlayView, TheTimeRunsWithinTheLoopOnceTheTuneHasComeRound) {
    Fixture fixture;
    PlayModel model(fixture.image.data());
    model.setRepeatsToEnd(0);
    std::vector<float> block(2 * 512);
    uint64_t firstRepeat = 0;
    while (model.repeatsHeard() < 2) {
        model.render(block.data(), 512);
        if (model.repeatsHeard() == 1 && firstRepeat == 0) {
            firstRepeat = model.lastRepeatFrame();
        }
    }
    const double loop =
        static_cast<double>(model.lastRepeatFrame() - firstRepeat) / PlayModel::frameRate;
    EXPECT_NEAR(fixture.display.loopSeconds, loop, 1.0 / 52);
    EXPECT_LT(fixture.display.loopSeconds, fixture.display.passSeconds);
    playThroughTick(model, model.ticks() + 60);
    const PlaySnapshot play = snapshotOf(model);
    const std::vector<ViewLine> lines = layoutView(fixture.display, play, ViewSettings{}, 80, 12);
    const std::string within = formatDuration(
        static_cast<double>(play.frame - play.repeatFrame) / PlayModel::frameRate, false);
    EXPECT_EQ(lines[1].text.rfind(within + " / " + formatDuration(loop, false), 0), 0u)
        << lines[1].text;
    EXPECT_NE(lines[0].text.find("loop 3"), std::string::npos) << lines[0].text;
    char line[8];
    std::snprintf(line, sizeof line, "%02X", play.line);
    EXPECT_EQ(playStatusText(fixture.display, play),
              within + " / " + formatDuration(loop, false) + "  order " +
                  std::to_string(play.order) + "/4  pattern " + std::to_string(play.pattern) +
                  "  line " + line + "  loop 3");
}

TEST(PlayView, ShowsTheTitleAndTheAuthorOrElseTheFileName) {
    const auto titleOf = [](const std::string& header) {
        const std::string source =
            "tune\n" + header + "\n    rate 131\norder 0\npattern 0\n00 | C-4 .. ....\n";
        const authoring::BuildResult built = authoring::buildTune(source, "song.tune");
        EXPECT_FALSE(built.refusal) << built.refusal.reason;
        const TuneDisplay display = describeTune(built.image.data(), "song.tune");
        return layoutView(display, PlaySnapshot{}, ViewSettings{}, 80, 12)[0].text;
    };
    EXPECT_EQ(titleOf("    title \"Night Ferry\"\n    author \"A. Writer\"")
                  .rfind("fmtune  Night Ferry  by A. Writer   ", 0),
              0u);
    EXPECT_EQ(titleOf("    speed 6").rfind("fmtune  song.tune   ", 0), 0u);
    // What a terminal must not be handed is shown escaped; a character past ASCII as one '?'.
    EXPECT_EQ(titleOf("    title \"Caf\\xC3\\xA9 \\x1B[2J\"").rfind("fmtune  Caf? \\x1b[2J   ", 0),
              0u);
}

TEST(PlayView, TheBeatKeyStepsThroughTheBeatsBothWays) {
    struct Case {
        unsigned from;
        unsigned up;
        unsigned down;
    };
    for (const Case c :
         {Case{4, 6, 3}, Case{16, 0, 12}, Case{0, 2, 16}, Case{2, 3, 0}, Case{5, 6, 4}}) {
        EXPECT_EQ(nextBeatRows(c.from, true), c.up) << c.from;
        EXPECT_EQ(nextBeatRows(c.from, false), c.down) << c.from;
    }
}

// The grid must read the line records as the tune compiler writes them: every row of every
// pattern of the built-in tune, as the dumper prints it.
TEST(PatternGrid, MatchesTheDumpOfTheBuiltInTune) {
    const TuneDisplay display = describeTune(builtinTuneImage, "built-in");
    const authoring::DumpResult dump = authoring::dumpTune(builtinTuneImage, builtinTuneSize);
    ASSERT_FALSE(dump.refusal);
    std::istringstream text(dump.source);
    std::string line;
    int pattern = -1;
    int rowsCompared = 0;
    while (std::getline(text, line)) {
        if (line.rfind("pattern ", 0) == 0) {
            pattern = std::stoi(line.substr(8));
            continue;
        }
        if (!line.empty() && std::isalpha(static_cast<unsigned char>(line[0]))) {
            pattern = -1;  // another section: riffs have grids of their own
        }
        if (pattern < 0 || line.size() < 5 || line[0] == ';' || line[3] != '|') {
            continue;
        }
        const int row = std::stoi(line.substr(0, 2), nullptr, 16);
        const std::vector<GridRow>& rows = display.patterns.at(static_cast<uint8_t>(pattern)).rows;
        std::string expected;
        std::string shown;
        for (unsigned c = 0; c < gridChannels; ++c) {
            shown += " | " + rows[static_cast<size_t>(row)][c];
        }
        expected = line.substr(2);
        // The dumper leaves empty cells blank at the end of a row and spells an instrument
        // with the reuse bit as +HH; the grid shows every cell in one width.
        std::string normal;
        for (size_t i = 0; i < expected.size(); ++i) {
            if (expected[i] == '+' && i + 2 < expected.size() && expected[i + 1] != '+' &&
                expected[i - 1] == ' ') {
                continue;
            }
            normal += expected[i];
        }
        while (!normal.empty() && normal.back() == ' ') {
            normal.pop_back();
        }
        std::string trimmedShown = shown;
        const std::string blank = " | ... .. ....";
        while (trimmedShown.size() >= blank.size() &&
               trimmedShown.compare(trimmedShown.size() - blank.size(), blank.size(), blank) == 0 &&
               normal.size() < trimmedShown.size()) {
            trimmedShown.erase(trimmedShown.size() - blank.size());
        }
        EXPECT_EQ(trimmedShown, normal) << "pattern " << pattern << " row " << row;
        ++rowsCompared;
    }
    EXPECT_GT(rowsCompared, 64);
}

TEST(PatternGrid, NamesNotesAsTuneSourceDoes) {
    EXPECT_EQ(noteName(0x41), "C#4");
    EXPECT_EQ(noteName(0x3C), "C-4");  // note 12 is the C that ends block 3
    EXPECT_EQ(noteName(0x0F), "===");
    EXPECT_EQ(noteName(0x00), "%00");
    EXPECT_EQ(noteName(0x4D), "%4D");
}

}  // namespace
