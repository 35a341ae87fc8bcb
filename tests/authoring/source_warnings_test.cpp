// What the check finds in a compiled source is told at the place that wrote it, in the source's
// own terms. (The silent mistakes, an instrument, pattern or riff asked for and never written,
// are in commands_test.cpp, through fmtune check.)
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "authoring/tune_authoring.h"

namespace {

// One row of the table below: a source and the single warning it must give. `line` and `column`
// count from 1 within `source`, and `message` is only the beginning the warning must have, so what
// follows it is left open. `what` also becomes the test's name, so it has to stay different from
// the others once its punctuation is replaced.
struct Unheard {
    const char* what;
    std::string source;
    int line;
    int column;
    const char* message;
};

// Instrument 01 and a pattern 0 that plays a note with it at row 00.
const std::string beep = "instrument 01 \"beep\"\n  op 1 .... 1 0 0 15 4 4 4 0\n";
const std::string playsBeep = "order 0\npattern 0\n00 | C-4 01 ....";

// Each source may set off one warning and no more. The places are counted by hand: in "order 0
// jump 0 0" the last 0 is order position 2 and stands in column 16. An instrument's riff is told
// at its `riff` line, except that a written speed of 0 is told at the `riff-speed` line. A line
// added to `beep` or `playsBeep` moves the expected line numbers.
const Unheard unheardSources[] = {
    {"a pattern replaced", beep + playsBeep + "\npattern 0\n00 | D-4 01 ....\n", 4, 1,
     "pattern 0 never plays: a later 'pattern 0' replaces it"},
    {"a pattern no position plays", beep + playsBeep + "\n  pattern 5\n00 | D-4 01 ....\n", 6, 3,
     "pattern 5 is played by no order position"},
    {"an order position never reached", beep + "order 0 jump 0 0\npattern 0\n00 | C-4 01 ....\n", 3,
     16, "order position 2 is never reached"},
    {"a riff nothing starts", beep + playsBeep + "\nriff 2 channel 5\n00 | C-4 ++ ....\n", 6, 1,
     "riff 2 of channel 5 is started by no cell that plays (1B19 or 1D19 starts it)"},
    {"a riff replaced",
     beep + playsBeep + " | ... .. 1B0B\nriff 1 channel 1\n00 | C-4 ++ ....\n" +
         "riff 1 channel 1\n00 | D-4 ++ ....\n",
     6, 1, "riff 1 of channel 1 never plays: a later one replaces it"},
    // Rows 00 and 01 loop: the jump on row 02 is read in place of that row, so row 03 is never
    // reached.
    {"riff rows past its loop",
     beep + playsBeep + " | ... .. 1B0B\nriff 1 channel 1\n00 | C-4 ++ ....\n01 | D-4 ++ ....\n" +
         "02 | ... .. 0D00\n03 | E-4 ++ ....\n",
     10, 1, "riff 1 of channel 1: row 03 and the rows after it never play"},
    {"a riff's jump with a note",
     beep + playsBeep + " | ... .. 1B0B\nriff 1 channel 1\n00 | C-4 ++ ....\n" +
         "01 | D-4 ++ 0D00\n",
     8, 1, "riff 1 of channel 1: row 01 is a jump, read in place of the row and never played"},
    {"pattern rows past its jump",
     beep + "order 0\npattern 0\n00 | C-4 01 ....\n  07 | | ... .. 0D00\n08 | D-4 01 ....\n", 7, 1,
     "pattern 0: row 08 and the rows after it never play (row 07 ends the pattern)"},
    {"an instrument riff that no cell gives",
     beep + "instrument 02 \"wah\"\n  riff-speed 2\n  riff\n00 | | | ... .. 1F20\n" + playsBeep +
         "\n",
     5, 3, "the riff of instrument 02 never plays: no cell that plays gives instrument 02"},
    {"an instrument riff of speed 0",
     "instrument 01 \"wah\"\n  riff-speed 0\n  riff\n00 | | | ... .. 1F20\n" + playsBeep + "\n", 2,
     3, "the riff of instrument 01 never plays: its riff-speed is 0"},
    {"an instrument riff without a riff speed",
     "instrument 01 \"wah\"\n  riff\n00 | | | ... .. 1F20\n" + playsBeep + "\n", 2, 3,
     "the riff of instrument 01 never plays: its riff-speed is 0"},
    {"an instrument riff without a voice",
     "instrument 01 \"ghost\"\n  algorithm 7\n  riff\n00 | C-4 .. ....\n" + playsBeep + "\n", 3, 3,
     "the riff of instrument 01 never plays: algorithm 7 has no chip voice"},
    {"an instrument riff replaced",
     "instrument 01 \"wah\"\n  riff-speed 1\n  riff\n00 | C-4 .. ....\n" + beep + playsBeep + "\n",
     3, 3, "the riff of instrument 01 never plays: a later 'instrument 01' replaces it"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to share the namespace of
// `Unheard`. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const Unheard& unheard, std::ostream* out) {
    *out << unheard.what;
}

// The instantiation below runs this suite as Table/SourceWarnings, so the plain TEST cases further
// down can use the name SourceWarnings without mixing two fixtures in one suite.
class SourceWarnings : public testing::TestWithParam<Unheard> {};

TEST_P(SourceWarnings, SayWhatAndWhereInTheSourcesTerms) {
    const Unheard& unheard = GetParam();
    const authoring::BuildResult built = authoring::buildTune(unheard.source, "w.tune");
    ASSERT_FALSE(built.refusal) << built.refusal.reason;
    // Asserted, because the lines below index the list. The failure text shows the first and the
    // last warning, and checks for an empty list before it touches either.
    ASSERT_EQ(built.warnings.size(), 1u)
        << (built.warnings.empty() ? "none"
                                   : built.warnings[0].text + "\n" + built.warnings.back().text);
    const authoring::SourceWarning& warning = built.warnings[0];
    EXPECT_EQ(warning.line, unheard.line) << warning.text;
    EXPECT_EQ(warning.column, unheard.column) << warning.text;
    // With position 0, rfind can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(warning.message.rfind(unheard.message, 0), 0u) << warning.text;
    // The text must be the message with its place in front, as in "w.tune:4:1: warning: pattern 0
    // never plays...".
    EXPECT_EQ(warning.text, "w.tune:" + std::to_string(warning.line) + ":" +
                                std::to_string(warning.column) + ": warning: " + warning.message);
    // A byte offset belongs to the compiled tune and would mean nothing to whoever wrote the
    // source.
    EXPECT_EQ(warning.message.find("offset"), std::string::npos) << warning.text;
}

INSTANTIATE_TEST_SUITE_P(Table, SourceWarnings, testing::ValuesIn(unheardSources),
                         [](const testing::TestParamInfo<Unheard>& param) {
                             // GoogleTest accepts only letters, digits and underscores here, so "a
                             // riff's jump with a note" becomes a_riff_s_jump_with_a_note.
                             std::string name;
                             for (const char* c = param.param.what; *c != 0; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

// The check keeps the first warnings it finds and counts the rest; the source says how many.
TEST(SourceWarnings, CountTheOnesTheCheckDidNotKeep) {
    std::string source = beep + playsBeep + "\n";
    // Fourteen unplayed patterns against a capacity of 12 leave the "2 more" expected below; if
    // the capacity changes, this count or that text has to change with it.
    for (int number = 1; number <= 14; ++number) {
        source += "pattern " + std::to_string(number) + "\n00 | C-4 01 ....\n";
    }
    const authoring::BuildResult built = authoring::buildTune(source, "many.tune");
    ASSERT_FALSE(built.refusal) << built.refusal.reason;
    // The one beyond the capacity is the closing line that counts the rest.
    ASSERT_EQ(built.warnings.size(), TuneCheck::warningCapacity + 1u);
    EXPECT_EQ(built.warnings[0].text,
              "many.tune:6:1: warning: pattern 1 is played by no order position");
    EXPECT_EQ(built.warnings.back().line, 0);
    EXPECT_EQ(built.warnings.back().text, "many.tune: warning: and 2 more warnings");
}

// A four-operator instrument pairs two of the chip's channels, which only channels 1-6 have: on
// 7-9 it is warned of at the cell that gives it, once a channel; elsewhere, and in a pattern no
// position plays, it is not.
TEST(SourceWarnings, AFourOperatorInstrumentOnAChannelThatCannotPair) {
    const std::string chain = "instrument 02 \"chain\"\n  algorithm 2\n";
    const std::string split = "instrument 03 \"split\"\n  algorithm 3\n";
    const std::string source = beep + chain + split +
                               "order 0\n"
                               "pattern 0\n"
                               "00 | C-4 02 .... | | | | | | D-4 02 .... | | E-4 03 ....\n"
                               "01 | | | | | | | D-4 02 .... | | F-4 01 ....\n"
                               "pattern 1\n"
                               "00 | | | | | | | | C-4 02 ....\n";
    const authoring::BuildResult built = authoring::buildTune(source, "pair.tune");
    ASSERT_FALSE(built.refusal) << built.refusal.reason;
    std::vector<std::string> texts;
    for (const authoring::SourceWarning& warning : built.warnings) {
        texts.push_back(warning.text);
    }
    // Pattern 1 is played by no position: that is its own warning, the check's, first.
    ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "pair.tune:11:1: warning: pattern 1 is played by no order position");
    // Column 34 is where the instrument number 02 starts in channel 7's cell, not the note before
    // it.
    EXPECT_EQ(texts[1],
              "pair.tune:9:34: warning: instrument 02 has four operators (algorithm 2), which "
              "pair only on channels 1-6: on channel 7 it sounds as two two-operator voices");
    EXPECT_EQ(texts[2],
              "pair.tune:9:50: warning: instrument 03 has four operators (algorithm 3), which "
              "pair only on channels 1-6: on channel 9 it sounds as two two-operator voices");
}

TEST(SourceWarnings, NoneForASourceThatPlaysAllItHolds) {
    const authoring::BuildResult built = authoring::buildTune(beep + playsBeep + "\n", "ok.tune");
    ASSERT_FALSE(built.refusal) << built.refusal.reason;
    // The streamed text is evaluated only when the check fails, and then the list has a first
    // element.
    EXPECT_TRUE(built.warnings.empty()) << built.warnings[0].text;
}

}  // namespace
