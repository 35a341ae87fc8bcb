/*
 * Checks the text view of a play, from model to finished lines, and the pattern grid behind it. A
 * tune image gives both a TuneDisplay, through describeTune, and a PlayModel; the model is
 * rendered up to a known tick, snapshotOf takes its state, and layoutView joins display, snapshot
 * and settings into lines of a given width and height. Expected screens are written out in full,
 * so a change to the layout means changing those strings. The grid's cells are held against the
 * text that the tune dumper writes for the same image.
 */
#include "playback/view/play_view.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/tune_authoring.h"
#include "playback/model/play_model.h"
#include "playback/model/write_pacing.h"
#include "tests/playback/view_fixture.h"
#include "tune/builtin_tune.h"

namespace {

// Plays until tick `tick` has run, and no further.
void playThroughTick(PlayModel& model, uint64_t tick) {
    // Takes 52 ticks a second, the fixture's rate, so it does not suit a tune of another rate. The
    // loop renders up to and including the tick's first frame: from frame 0 with lastFrame 5000 it
    // asks for 4096 frames, then 905, and stops at frame 5001.
    const uint64_t lastFrame = pacing::tickStartFrame(tick, 52);
    std::vector<float> block(2 * 4096);
    while (model.frame() <= lastFrame) {
        const uint64_t left = lastFrame + 1 - model.frame();
        model.render(block.data(), static_cast<size_t>(std::min<uint64_t>(left, 4096)));
    }
}

std::string textOf(const std::vector<ViewLine>& lines) {
    std::string text;
    for (const ViewLine& line : lines) {
        // An empty line still adds its newline, so a missing row and a blank one give different
        // text.
        text += line.text + "\n";
    }
    return text;
}

// Members are initialised in the order they are declared, and display is built from image.data(),
// so image must stay first.
struct Fixture {
    std::vector<uint8_t> image = view_fixture::image();
    TuneDisplay display = describeTune(image.data(), "fixture.tune", "0:11");
};

TEST(PlayView, ShowsThePlayingLineInTheMiddleOfThePatternWithItsNeighbours) {
    Fixture fixture;
    PlayModel model(fixture.image.data());
    playThroughTick(model, 41);  // speed 5 from line 0: tick 41 plays line 08
    PlaySnapshot play = snapshotOf(model);
    // The peaks are set by hand, so the meter row does not hang on what the synth made: 32767
    // fills all 11 cells and 1200, about -29 dB, fills 4.
    play.peaksMeasured = true;
    play.peaks = {32767, 1200, 0, 0, 0, 0, 0, 0, 0};
    ViewSettings settings;
    settings.audible = 0x1FF & ~0x4;  // channel 3 muted

    const std::vector<ViewLine> lines = layoutView(fixture.display, play, settings, 62, 12);
    EXPECT_EQ(textOf(lines),
              "fmtune  Fixture in A                                    loop 1\n"
              "signature \"view fixture\"  speed 5  rate 52/s  0:00 / 0:11  vol\n"
              "order [00] 01  02  J01 \n"
              "  |1 01 Bass  |2 02 Lead  |3 --       |4 --       |5 --       \n"
              "05|... .. ....|... .. ....|... .. ....|... .. ....|... .. ....\n"
              "06|... .. ....|... .. ....|... .. ....|... .. ....|... .. ....\n"
              "07|... .. ....|... .. ....|... .. ....|... .. ....|... .. ....\n"
              "08|E-2 ++ ....|C-5 ++ ....|... .. ....|... .. ....|... .. ....\n"
              "09|... .. ....|... .. ....|... .. ....|... .. ....|... .. ....\n"
              "0A|... .. ....|... .. ....|... .. ....|... .. ....|... .. ....\n"
              "  |###########|####       |  muted    |           |           \n"
              "? keys  space pause  <- -> order  1-9 mute  s solo  0 all  q e\n");
    // The playing line stands out from its neighbours, and the muted channel's heading is marked.
    ASSERT_FALSE(lines[7].spans.empty());
    for (const ViewSpan& span : lines[7].spans) {
        EXPECT_EQ(span.style, ViewStyle::Playing);
    }
    // The last span must reach the end of the text, so the highlight runs to the right edge.
    EXPECT_EQ(lines[7].spans.back().start + lines[7].spans.back().length, lines[7].text.size());
    bool mutedHeading = false;
    for (const ViewSpan& span : lines[3].spans) {
        // Gathered over the spans, because the heading line may carry others; the one sought
        // begins at the channel's digit.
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
    // Counted from 0, so the first column shown is channel 2.
    settings.firstChannel = 1;
    settings.paused = true;
    const std::vector<ViewLine> lines =
        layoutView(fixture.display, snapshotOf(model), settings, 40, 9);
    EXPECT_EQ(textOf(lines),
              "fmtune  Fixture in A      loop 1  PAUSED\n"
              "signature \"view fixture\"  speed 3  rate \n"
              "order  00  01 [02] J01 \n"
              "  |2 02 Lead  |3 --       |4 --       \n"
              "\n"  // no line before the first
              "00|C-5 02 ....|... .. ....|... .. ....\n"
              "01|... .. ....|... .. ....|... .. ....\n"
              "  |           |           |           \n"
              "? keys  space pause  <- -> order  1-9 mu\n");
}

TEST(PlayView, ARegisterLogShowsMetersWithoutAGrid) {
    TuneDisplay log;
    log.title = "capture.vgm";
    log.hasPatterns = false;
    PlaySnapshot play;
    play.peaksMeasured = true;
    // 16384 is half of full scale, which is -6 dB.
    play.peaks.fill(16384);
    const std::vector<ViewLine> lines = layoutView(log, play, ViewSettings{}, 120, 10);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_NE(textOf(lines).find("no patterns"), std::string::npos);
    // The meters are the last line but one, index 8 of 10, and the first bar stands after the two
    // columns of the line number.
    EXPECT_EQ(lines[8].text.find("|##########"), 2u);  // -6 dB fills 10 of 11 cells
}

TEST(PlayView, EveryLineFitsItsWidthAtAnySize) {
    Fixture fixture;
    PlayModel model(fixture.image.data());
    playThroughTick(model, 100);
    const PlaySnapshot play = snapshotOf(model);
    for (const int width : {1, 10, 13, 79, 80, 200}) {
        // Heights 1 and 3 are less than the four heading lines alone, and width 1 cuts off nearly
        // everything; the line count must still be the height asked for.
        for (const int height : {1, 3, 7, 50}) {
            const std::vector<ViewLine> lines =
                layoutView(fixture.display, play, ViewSettings{}, width, height);
            ASSERT_EQ(lines.size(), static_cast<size_t>(height));
            for (const ViewLine& line : lines) {
                EXPECT_LE(line.text.size(), static_cast<size_t>(width));
                for (const ViewSpan& span : line.spans) {
                    // A span past the cut text would make a caller that uses it index beyond the
                    // string.
                    EXPECT_LE(span.start + span.length, line.text.size());
                }
            }
        }
    }
}

// Against 32768, a peak of 1036 is about -30 dB and fills 4 of 11 cells, where a linear scale
// would not fill one. A peak of 1, about -90 dB, still lights a cell, so that faint sound can be
// told from silence.
TEST(PlayView, MeterFollowsTheLevelInDecibels) {
    struct Case {
        uint16_t peak;
        unsigned cells;
    };
    for (const Case c :
         {Case{0, 0}, Case{1, 1}, Case{32767, 11}, Case{16384, 10}, Case{128, 1}, Case{1036, 4}}) {
        EXPECT_EQ(meterCells(c.peak, 11), c.cells) << c.peak;
    }
}

// The grid must read the line records as the tune compiler writes them: every row of every
// pattern of the built-in tune, as the dumper prints it.
TEST(PatternGrid, MatchesTheDumpOfTheBuiltInTune) {
    const TuneDisplay display = describeTune(builtinTuneImage, "built-in", "");
    const authoring::DumpResult dump = authoring::dumpTune(builtinTuneImage, builtinTuneSize);
    ASSERT_FALSE(dump.refusal);
    std::istringstream text(dump.source);
    std::string line;
    // Stays -1 outside a pattern's section, and rows met then are skipped.
    int pattern = -1;
    int rowsCompared = 0;
    while (std::getline(text, line)) {
        if (line.rfind("pattern ", 0) == 0) {
            // stoi stops at the first character that is not a digit, so text after the number does
            // no harm.
            pattern = std::stoi(line.substr(8));
            continue;
        }
        // The cast is needed because isalpha is undefined for negative char values. Line numbers
        // below A0 begin with a digit, so such a row is not taken for a heading.
        if (!line.empty() && std::isalpha(static_cast<unsigned char>(line[0]))) {
            pattern = -1;  // another section: riffs have grids of their own
        }
        // The length is tested before line[3] is read. A grid row has its line number in two hex
        // digits, a space and then the first bar.
        if (pattern < 0 || line.size() < 5 || line[0] == ';' || line[3] != '|') {
            continue;
        }
        const int row = std::stoi(line.substr(0, 2), nullptr, 16);
        // at() throws when the display lacks the pattern, which fails the test.
        const std::vector<GridRow>& rows = display.patterns.at(static_cast<uint8_t>(pattern));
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
            // Drops a plus that follows a space and has something other than a plus after it: "
            // +02" becomes " 02". In "++" the first plus is followed by a plus and the second has
            // no space before it, so both stay.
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
        // A cell with its bar is 14 characters. If the dumped row ends after two cells, 28
        // characters, blank cells are taken off until 28 are left. A cell with content stops the
        // loop, so a note missing from the dump still shows as a difference.
        while (trimmedShown.size() >= blank.size() &&
               trimmedShown.compare(trimmedShown.size() - blank.size(), blank.size(), blank) == 0 &&
               normal.size() < trimmedShown.size()) {
            trimmedShown.erase(trimmedShown.size() - blank.size());
        }
        EXPECT_EQ(trimmedShown, normal) << "pattern " << pattern << " row " << row;
        ++rowsCompared;
    }
    // Guards against a pass with nothing compared, as would happen if the dump's rows no longer
    // matched the tests above.
    EXPECT_GT(rowsCompared, 64);
}

// The high digit is the block and the low digit the note, 1 being C#: 0x41 is C#4, and 0x3C, note
// 12 of block 3, is written C-4. Bytes that name no note, such as 0x00 and 0x4D, come out as a
// percent sign and their hex value.
TEST(PatternGrid, NamesNotesAsTuneSourceDoes) {
    EXPECT_EQ(noteName(0x41), "C#4");
    EXPECT_EQ(noteName(0x3C), "C-4");  // note 12 is the C that ends block 3
    EXPECT_EQ(noteName(0x0F), "===");
    EXPECT_EQ(noteName(0x00), "%00");
    EXPECT_EQ(noteName(0x4D), "%4D");
}

}  // namespace
