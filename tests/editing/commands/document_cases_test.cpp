// The editing core as a state machine: commands in, source text and built image out. Each case
// states the text the commands must leave (so that what they do not touch stays byte for byte)
// and a source written otherwise, in the canonical layout, that builds the image the edited text
// must build; or the fault that stops it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editing/commands/tune_document.h"
#include "tests/editing/editing_fixtures.h"

namespace {

using authoring::BlockKind;
using editing::EditCommand;
using fixtures::replaced;
using namespace editing;

const BlockRef pattern0{BlockKind::Pattern, 0};
// The small fixture has no pattern 1, so a note entered here has to create the block first; the
// case that does so expects a new section without a row count after the existing text.
const BlockRef pattern1{BlockKind::Pattern, 1};

// The small fixture's tune laid out otherwise: its instrument and order list, and these blocks.
std::string alike(const std::string& blocks, const std::string& orders = "order 0",
                  const std::string& instruments =
                      "instrument 01 \"Lead\"\n"
                      "op 1 ..S. 1 0 0 15 4 4 8 0\n") {
    // The arguments are joined without separators of their own, except after the order line:
    // `instruments` must end in a newline, which is why callers that pass bellSection add one,
    // while `orders` must come without. The head repeats the fixture's speed 6, so that only what
    // a case passes in can make the two images differ.
    return "tune\nspeed 6\n" + instruments + orders + "\n" + blocks;
}

// An instrument made elsewhere, as a bank gives one, and its section as the dumper prints it.
authoring::Instrument bell(uint8_t number) {
    // Only the fields set below are given; operators 3 and 4, the volume and the rest stay as a
    // new record has them, and bellSection lists what those print as.
    authoring::Instrument record;
    record.number = number;
    record.name = {'B', 'e', 'l', 'l'};
    record.feedback = 3;
    // Each operator is five bytes that bellSection shows as columns. Here 0x21 is the S flag with
    // multiplier 1, 0x10 is level 16, 0xF2 is attack 15 and decay 2, 0x45 is sustain 4 and release
    // 5, and the last byte is wave 1. In the second operator 0x4F holds two columns, ksl 1 above
    // level 15. A change here needs the same change in the printed rows.
    record.operators[0] = {0x21, 0x10, 0xF2, 0x45, 0x01};
    record.operators[1] = {0x01, 0x4F, 0xF1, 0x53, 0x00};
    return record;
}

// Expects bare newlines: a text that already has "\r\n" would get a second "\r". After a
// replacement `at` is on the "\r", so the step of 2 passes the "\n" just written; a step of 1
// would find that same "\n" again and the loop would not end.
std::string withCrLf(std::string text) {
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) {
        text.replace(at, 1, "\r\n");
    }
    return text;
}

// There is no newline after the last operator row, because most callers put the section in the
// middle of a text whose own line end follows it. `number` is pasted in as written, so it must be
// the two digits the header is to show, such as "05". The column spacing matters: the expected
// text is compared byte for byte.
std::string bellSection(const std::string& number) {
    return "instrument " + number +
           " \"Bell\"\n"
           "    algorithm 0\n"
           "    panning both both\n"
           "    feedback 3 0\n"
           "    detune 0\n"
           "    riff-speed 0\n"
           "    volume 64\n"
           "    ;     flags mul ksl level attack decay sustain release wave\n"
           "    op 1  ..S.    1   0    16     15     2       4       5    1\n"
           "    op 2  ....    1   1    15     15     1       5       3    0\n"
           "    op 3  ....    0   0     0      0     0       0       0    0\n"
           "    op 4  ....    0   0     0      0     0       0       0    0";
}

// The fixture's rows in the canonical layout, without its comment and with the blank cell of row
// 02 written out. These strings, the reference to the fixture and the table are initialised in the
// order they are defined in this file, so each must stay above whatever reads it.
const std::string smallRows = "00 | C-4 01 ....\n02 | ... .. .... | E-4 01 0C20\n";
const std::string smallPattern = "pattern 0 rows 4\n" + smallRows;

// One row of the table. `expected` is checked in each case, and the last three fields choose the
// other checks: a filled `alike` demands an image equal to the one it builds, an empty one demands
// a refused build whose reason starts with `fault`, and a filled `refusal` demands that the last
// command is turned down. A refusal case still fills `alike`, since the text left behind must go
// on building.
struct DocumentCase {
    const char* name;
    std::string start;
    std::vector<EditCommand> commands;
    std::string expected;
    std::string alike;  // empty when the text must not build
    std::string fault = "";
    std::string refusal = "";  // of the last command, which then changes nothing
};

// The start of nearly all cases. Expected texts are derived from it by replacement, so a needle
// must match the fixture's own spacing exactly, as in "1   0     0     15".
const std::string& small = fixtures::smallTune();

// Note bytes hold an octave number above a semitone: 0x42 is D-4, 0x47 is G-4 and 0x49 is A-4,
// while C-4 is 0x3C, because a C counts as twelfth of the octave number below. Instrument 0 in
// EnterNote leaves the cell's instrument word alone, so 0x3C with 0 over "~~~ 01" gives "C-4 01".
// Order entry 0x81 is a jump to position 1, and riff 0x17 is riff 1 on channel 7. Rows and
// channels count from 0 in commands, while "ch2" in the text is channel index 1.
const std::vector<DocumentCase> cases = {
    {"a note over a written cell changes its note word only",
     small,
     {EnterNote{{pattern0, 0, 0}, 0x42, 1}},
     replaced(small, "00 | C-4 01 ....", "00 | D-4 01 ...."),
     alike("pattern 0 rows 4\n00 | D-4 01 ....\n02 | ... .. .... | E-4 01 0C20\n")},
    {"a note in a blank cell between bars",
     small,
     {EnterNote{{pattern0, 2, 0}, 0x47, 1}},
     replaced(small, "02 | | E-4", "02 | G-4 01 .... | E-4"),
     alike("pattern 0 rows 4\n00 | C-4 01 ....\n02 | G-4 01 .... | E-4 01 0C20\n")},
    {"a note past a row's last cell keeps the row's sparse style and its comment",
     small,
     {EnterNote{{pattern0, 0, 2}, 0x47, 1}},
     replaced(small, "00 | C-4 01 ....   ;", "00 | C-4 01 .... | | G-4 01 ....   ;"),
     alike("pattern 0 rows 4\n00 | C-4 01 .... | ... .. .... | G-4 01 ....\n"
           "02 | ... .. .... | E-4 01 0C20\n")},
    {"a note on a row that has no line gets one, in row order",
     small,
     {EnterNote{{pattern0, 1, 1}, 0x49, 0}},
     replaced(small, "02 | |", "01 | | A-4 .. ....\n02 | |"),
     alike("pattern 0 rows 4\n00 | C-4 01 ....\n01 | ... .. .... | A-4 .. ....\n"
           "02 | ... .. .... | E-4 01 0C20\n")},
    {"a note in a pattern that is not written writes the pattern",
     small,
     {EnterNote{{pattern1, 0, 0}, 0x49, 1}, InsertOrderEntry{1, 1}},
     replaced(small, "order 0\n", "order 0 1\n") + "\npattern 1\n00 | A-4 01 ....\n",
     alike(smallPattern + "pattern 1\n00 | A-4 01 ....\n", "order 0 1")},
    {"a key off clears the instrument with the note",
     small,
     {EnterNoteOff{{pattern0, 0, 0}}},
     replaced(small, "00 | C-4 01", "00 | === .."),
     alike("pattern 0 rows 4\n00 | === .. ....\n02 | ... .. .... | E-4 01 0C20\n")},
    {"command digits one at a time from an empty field",
     small,
     {EnterDigit{{pattern0, 0, 0}, CellField::Command, 0, 0},
      EnterDigit{{pattern0, 0, 0}, CellField::Command, 1, 0xC},
      EnterDigit{{pattern0, 0, 0}, CellField::Command, 2, 3},
      EnterDigit{{pattern0, 0, 0}, CellField::Command, 3, 0}},
     replaced(small, "C-4 01 ....", "C-4 01 0C30"),
     alike("pattern 0 rows 4\n00 | C-4 01 0C30\n02 | ... .. .... | E-4 01 0C20\n")},
    {"an instrument digit over a last-instrument mark",
     replaced(small, "C-4 01", "C-4 ++"),
     {EnterDigit{{pattern0, 0, 0}, CellField::Instrument, 1, 7}},
     replaced(small, "C-4 01", "C-4 07"),
     alike("pattern 0 rows 4\n00 | C-4 07 ....\n02 | ... .. .... | E-4 01 0C20\n")},
    {"clearing a note takes its last-instrument mark along",
     replaced(small, "C-4 01", "C-4 ++"),
     {ClearCells{{pattern0, 0, 0, 0, 0}, true, false, false}},
     replaced(small, "C-4 01", "... .."),
     alike("pattern 0 rows 4\n02 | ... .. .... | E-4 01 0C20\n")},
    {"clearing every cell leaves the rows, emptied",
     small,
     {ClearCells{{pattern0, 0, 3, 0, 8}}},
     replaced(replaced(small, "C-4 01 ....", "... .. ...."), "E-4 01 0C20", "... .. ...."),
     alike("pattern 0 rows 4\n")},
    {"a row inserted in two channels moves both down and drops the last row",
     small,
     {InsertRows{{pattern0, 0, 0, 0, 1}}},
     replaced(small, "00 | C-4 01 ....   ; first\n02 | | E-4 01 0C20\n",
              "00 | ... .. ....   ; first\n01 | C-4 01 ....\n02 | | ... .. ....\n"
              "03 | | E-4 01 0C20\n"),
     alike("pattern 0 rows 4\n01 | C-4 01 ....\n03 | ... .. .... | E-4 01 0C20\n")},
    {"a row deleted in one channel pulls only that channel up",
     small,
     {DeleteRows{{pattern0, 1, 1, 1, 1}}},
     replaced(small, "02 | | E-4 01 0C20\n", "01 | | E-4 01 0C20\n02 | | ... .. ....\n"),
     alike("pattern 0 rows 4\n00 | C-4 01 ....\n01 | ... .. .... | E-4 01 0C20\n")},
    {"a transposition by an octave",
     small,
     {Transpose{{pattern0, 0, 3, 0, 8}, 12}},
     replaced(replaced(small, "C-4 01", "C-5 01"), "E-4 01", "E-5 01"),
     alike("pattern 0 rows 4\n00 | C-5 01 ....\n02 | ... .. .... | E-5 01 0C20\n")},
    {"a transposition past C-8 leaves the notes as they were",
     small,
     {Transpose{{pattern0, 0, 3, 0, 8}, 60}},
     small,
     alike(smallPattern)},
    {"a block's instrument set where cells have notes",
     small,
     {SetInstrument{{pattern0, 0, 3, 0, 8}, 2}},
     replaced(replaced(small, "C-4 01", "C-4 02"), "E-4 01", "E-4 02"),
     alike("pattern 0 rows 4\n00 | C-4 02 ....\n02 | ... .. .... | E-4 02 0C20\n")},
    {"a pasted block of two channels on a row without a line",
     small,
     {PasteCells{{pattern0, 3, 0},
                 {1, 2, {CellValue{"C-4", "01", "...."}, CellValue{"G-4", "01", "0A02"}}}}},
     small + "03 | C-4 01 .... | G-4 01 0A02\n",
     alike(smallPattern + "03 | C-4 01 .... | G-4 01 0A02\n")},
    {"order entries inserted and set in place",
     small,
     {InsertOrderEntry{1, 0}, SetOrderEntry{0, 0x81}},
     replaced(small, "order 0\n", "order jump 1 0\n"),
     alike(smallPattern, "order jump 1 0")},
    {"an order entry deleted with the space before it",
     small,
     {InsertOrderEntry{0, 0}, DeleteOrderEntry{1}},
     small,
     alike(smallPattern)},
    {"a new pattern of 16 rows goes after the last pattern",
     small,
     {AddPattern{16}},
     small + "\npattern 1 rows 16\n",
     alike(smallPattern + "pattern 1 rows 16\n")},
    {"a cloned pattern is the same text under a new number",
     small,
     {ClonePattern{0}, InsertOrderEntry{1, 1}},
     replaced(small, "order 0\n", "order 0 1\n") +
         "\npattern 1 rows 4\n00 | C-4 01 ....   ; first\n02 | | E-4 01 0C20\n",
     alike(smallPattern + "pattern 1 rows 4\n" + smallRows, "order 0 1")},
    {"a shorter pattern loses the rows past its end",
     small,
     {SetPatternRows{0, 2}},
     replaced(replaced(small, "rows 4", "rows 2"), "02 | | E-4 01 0C20\n", ""),
     alike("pattern 0 rows 2\n00 | C-4 01 ....\n")},
    {"a pattern of 64 rows says no length",
     small,
     {SetPatternRows{0, 64}},
     replaced(small, "pattern 0 rows 4", "pattern 0"),
     alike("pattern 0\n" + smallRows)},
    {"a deleted pattern goes with its lines",
     small,
     {DeletePattern{0}},
     replaced(small, "pattern 0 rows 4\n00 | C-4 01 ....   ; first\n02 | | E-4 01 0C20\n", ""),
     alike("")},
    {"a new riff is one silent row that loops",
     small,
     {AddRiff{0x17}},
     small + "\nriff 1 channel 7\n00 | ... .. ....\n01 | ... .. 0D00\n",
     alike(smallPattern + "riff 1 channel 7\n01 | ... .. 0D00\n")},
    {"an operator's level keeps its column",
     small,
     {SetInstrumentField{1, InstrumentField::Level, 1, 40},
      SetInstrumentField{1, InstrumentField::Attack, 1, 3}},
     replaced(small, "1   0     0     15", "1   0    40      3"),
     alike(smallPattern, "order 0", "instrument 01 \"Lead\"\nop 1 ..S. 1 0 40 3 4 4 8 0\n")},
    {"an operator flag",
     small,
     {SetInstrumentField{1, InstrumentField::Tremolo, 1, 1}},
     replaced(small, "..S.", "T.S."),
     alike(smallPattern, "order 0", "instrument 01 \"Lead\"\nop 1 T.S. 1 0 0 15 4 4 8 0\n")},
    {"fields the instrument does not give get lines of their own",
     small,
     {SetInstrumentField{1, InstrumentField::Multiplier, 2, 3},
      SetInstrumentField{1, InstrumentField::Volume, 1, 40}},
     replaced(small, "8    0\n\n",
              "8    0\n    op 2  ....    3   0     0      0     0       0       0    0\n"
              "    volume 40\n\n"),
     alike(smallPattern, "order 0",
           "instrument 01 \"Lead\"\nop 1 ..S. 1 0 0 15 4 4 8 0\nop 2 .... 3 0 0 0 0 0 0 "
           "0\nvolume 40\n")},
    {"a renamed instrument",
     small,
     {RenameInstrument{1, "Bell \"2\""}},
     replaced(small, "\"Lead\"", "\"Bell \\\"2\\\"\""),
     alike(smallPattern, "order 0",
           "instrument 01 \"Bell \\\"2\\\"\"\nop 1 ..S. 1 0 0 15 4 4 8 0\n")},
    {"a cloned instrument, used",
     small,
     {CloneInstrument{1}, SetInstrument{{pattern0, 0, 0, 0, 0}, 2}},
     replaced(replaced(small, "\norder",
                       "\ninstrument 02 \"Lead\"\n    op 1  ..S.    1   0  "
                       "   0     15     4       4       8    0\n\norder"),
              "C-4 01", "C-4 02"),
     alike("pattern 0 rows 4\n00 | C-4 02 ....\n02 | ... .. .... | E-4 01 0C20\n", "order 0",
           "instrument 01 \"Lead\"\nop 1 ..S. 1 0 0 15 4 4 8 0\n"
           "instrument 02 \"Lead\"\nop 1 ..S. 1 0 0 15 4 4 8 0\n")},
    {"an instrument put whole takes the place of its number's section, keeping the rest",
     replaced(small, "instrument 01", "; the lead\ninstrument 01"),
     {PutInstrument{bell(1), {"; from a bank"}}},
     replaced(
         replaced(small, "instrument 01", "; the lead\ninstrument 01"),
         "instrument 01 \"Lead\"\n    op 1  ..S.    1   0     0     15     4       4       8    0",
         "; from a bank\n" + bellSection("01")),
     alike(smallPattern, "order 0", bellSection("01") + "\n")},
    {"an instrument put again replaces what the last put said of it",
     small,
     {PutInstrument{bell(1), {"; from a bank", "; dropped: fine_tune=130"}},
      PutInstrument{bell(1), {"; from another"}}},
     replaced(
         small,
         "instrument 01 \"Lead\"\n    op 1  ..S.    1   0     0     15     4       4       8    0",
         "; from another\n" + bellSection("01")),
     alike(smallPattern, "order 0", bellSection("01") + "\n")},
    {"an instrument put under a new number comes in with its comments",
     small,
     {PutInstrument{bell(5), {"; from a bank", "; dropped: note_offset=-12"}}},
     replaced(small, "\norder",
              "\n; from a bank\n; dropped: note_offset=-12\n" + bellSection("05") + "\n\norder"),
     alike(smallPattern, "order 0",
           "instrument 01 \"Lead\"\nop 1 ..S. 1 0 0 15 4 4 8 0\n" + bellSection("05") + "\n")},
    {"an instrument put whole in a text of other line ends writes them",
     withCrLf(small),
     {PutInstrument{bell(1), {}}},
     replaced(withCrLf(small),
              withCrLf("instrument 01 \"Lead\"\n    op 1  ..S.    1   0     0     15     4       4"
                       "       8    0"),
              withCrLf(bellSection("01"))),
     alike(smallPattern, "order 0", bellSection("01") + "\n")},
    {"an instrument put past the last number",
     small,
     {PutInstrument{bell(0x80), {}}},
     small,
     alike(smallPattern),
     "",
     "an instrument is numbered 01..7F"},
    {"a faulty note typed over",
     replaced(small, "C-4 01", "~~~ 01"),
     {EnterNote{{pattern0, 0, 0}, 0x3C, 0}},
     small,
     alike(smallPattern)},
    {"a faulty line replaced as text",
     replaced(small, "    speed 6", "    sped 6"),
     {ReplaceLine{3, "    speed 6"}},
     small,
     alike(smallPattern)},
    {"a line replaced with a fault shows the fault at its place",
     small,
     {ReplaceLine{3, "    sped 6"}},
     replaced(small, "speed 6", "sped 6"),
     "",
     "f.tune:3:5: expected a tune field"},
    {"a row written as a list is not rewritten by the grid",
     replaced(small, "02 | |", "01 : ch2 C-4 01 ....\n02 | |"),
     {EnterNote{{pattern0, 1, 1}, 0x44, 1}},
     replaced(small, "02 | |", "01 : ch2 C-4 01 ....\n02 | |"),
     alike("pattern 0 rows 4\n00 | C-4 01 ....\n01 | ... .. .... | C-4 01 ....\n"
           "02 | ... .. .... | E-4 01 0C20\n"),
     "",
     "row 01 of pattern 0 is written as a list of entries"},
    {"an order position that is not there",
     small,
     {SetOrderEntry{3, 0}},
     small,
     alike(smallPattern),
     "",
     "order position 3 is not there"},
};

// The parameter is an index into the table rather than the case itself, so a test instance stays a
// plain number and the name generator can look up the same entry.
class DocumentCases : public ::testing::TestWithParam<size_t> {};

// Runs a case in four steps whose order matters: apply the commands, compare the text, compare the
// build, then undo everything. The undo comes last because it takes away the state that the other
// checks look at.
TEST_P(DocumentCases, CommandsLeaveTheTextAndBuildTheImage) {
    const DocumentCase& c = cases[GetParam()];
    SCOPED_TRACE(c.name);
    // The name given here is the one that faults begin with, so the `fault` strings in the table
    // must start with "f.tune:".
    TuneDocument document(c.start, "f.tune");
    // Only the latest outcome is kept, since a refusal in the table belongs to the last command of
    // its case.
    EditOutcome last;
    for (const EditCommand& command : c.commands) {
        last = document.apply(command);
        // A case without a refusal needs every command accepted, and stops at the first that is
        // not, before later commands act on a text the case did not foresee. When a refusal is
        // expected, the outcome is judged after the loop instead.
        if (c.refusal.empty()) {
            ASSERT_FALSE(last.refusal) << last.refusal.reason;
        }
    }
    if (!c.refusal.empty()) {
        // The wanted words may stand anywhere in the reason, unlike `fault`, which must open it. A
        // case therefore need not spell out what surrounds them.
        EXPECT_NE(last.refusal.reason.find(c.refusal), std::string::npos) << last.refusal.reason;
        // A refused command must also report that it changed nothing; the text comparison that
        // follows confirms it from the other side.
        EXPECT_FALSE(last.changed);
    }
    // The whole text is compared, so a comment, a blank line or a column that moved without need
    // fails the case even when the image would be the same.
    EXPECT_EQ(document.text(), c.expected);
    // Held by reference, so everything that needs the build reads it before the undo loop moves
    // the document on.
    const authoring::BuildResult& built = document.build();
    if (c.alike.empty()) {
        EXPECT_EQ(built.refusal.reason.substr(0, c.fault.size()), c.fault);
    } else {
        // Fatal, because comparing images says nothing useful once one of the builds was refused.
        ASSERT_FALSE(built.refusal) << built.refusal.reason;
        // The other file name tells the two sources apart when a refusal is printed.
        const authoring::BuildResult expected = authoring::buildTune(c.alike, "alike.tune");
        // Checks the table's own source: a slip in `alike` is reported as such and not as a wrong
        // edit.
        ASSERT_FALSE(expected.refusal) << expected.refusal.reason;
        // Equal bytes are required although the two sources differ in layout and comments, so this
        // tests what the edit means where the text comparison tests how it is written.
        EXPECT_EQ(built.image, expected.image);
    }
    // The work is in the condition: each call takes one change back, until there is none left. A
    // case whose commands changed nothing, such as the transposition past C-8, must leave the loop
    // at once with the text it began with.
    while (document.undo()) {
    }
    EXPECT_EQ(document.text(), c.start);
    // Undoing back to the start must also clear the modified state; equal text alone would not
    // show that.
    EXPECT_FALSE(document.modified());
}

// Range leaves out its end, so the indices run from 0 to the last case and a new table row is
// picked up without a change here. The explicit size_t is needed because the literal 0 is an int
// and the size is not, and one template type has to fit both.
INSTANTIATE_TEST_SUITE_P(Table, DocumentCases, ::testing::Range<size_t>(0, cases.size()),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                             // gtest accepts only letters, digits and underscores in a test name
                             // and wants each name unique, so the sentence is converted, and two
                             // cases must not have names that convert to the same one.
                             return fixtures::testName(cases[param.param].name);
                         });

}  // namespace
