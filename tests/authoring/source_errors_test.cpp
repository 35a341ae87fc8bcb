// Faulty sources: the compiler names the line and column of the fault and what it expected.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "authoring/tune_authoring.h"

namespace {

// Runs a table of faulty source texts through authoring::buildTune, one test for each row. A row
// holds the text, the place where the refusal must point and a piece of the wording it must
// contain. The test body checks that place twice, in the refusal's line and column and in the text
// in front of its reason, then checks the wording. The row's label becomes the test's name and is
// printed with failures, so a new fault needs only a new row.
struct BadSource {
    // Also the source of the test's name, so it must be non-empty and still differ from the other
    // rows' labels once everything but letters and digits has become '_': "tempo unit" and
    // "tempo-unit" would clash.
    const char* what;
    // A std::string and not a C string, because one row has a zero byte inside its text. That row
    // passes its length, 22, to the constructor; without it the text would end after the 'a'.
    std::string source;
    int line;
    // Counted from 1, leading blanks included: in "  speed 32" the number starts at column 9.
    // Where something is missing at the end of a line, it is the column just after the last word,
    // as 10 for "tempo 130".
    int column;
    // Looked for anywhere in the message after its position, so a row pins only the words that
    // matter to it. An empty fragment would match any message and check nothing.
    const char* fragment;
};

// Must stay above badSources: both are built at run time in the order they are written, and the
// algorithm 7 row joins this string into its source. The closing line feed lets the text that
// follows start on a line of its own.
const std::string ops =
    "op 1 .... 1 0 0 15 0 0 15 0\n";  // one ordinary operator line, for instruments below

// Mind the two kinds of backslash: "\\x00" hands the compiler an escape spelled out in the source,
// while "\x1B" puts the control byte itself there. A C++ hex escape also swallows every hex digit
// after it, so a raw byte followed by such a digit needs the literal split in two. Columns are
// worth counting by hand: in the tenth cell row the first cell's closing bar is at column 18 and
// the next ones follow two apart, so the bar that opens cell ten is at 18 + 8 * 2 = 34.
const BadSource badSources[] = {
    {"unknown keyword", "tune\nspeed 6\nbogus 1\n", 3, 1, "expected a tune field"},
    {"keyword outside a section", "speed 6\n", 1, 1, "expected a section keyword"},
    {"speed out of range", "tune\n  speed 32\n", 2, 9, "expected a speed 0..31"},
    {"field given twice", "tune\nspeed 6\nspeed 7\n", 3, 1, "'speed' was given on line 2"},
    {"signature too long", "tune\nsignature \"seventeen bytes!!\"\n", 2, 11, "at most 16 bytes"},
    {"unterminated string", "tune\ndescription \"abc\n", 2, 13, "closing '\"'"},
    {"bad escape", "tune\ndescription \"a\\q\"\n", 2, 15, "escape"},
    {"zero byte in the description", "tune\ndescription \"a\\x00b\"\n", 2, 13, "without \\x00"},
    {"rate word", "tune\nrate fast\n", 2, 6, "a rate field 0..65535 or 'none'"},
    {"tempo without a unit", "tune\ntempo 130\n", 2, 10, "'bpm' or 'ticks-per-second'"},
    {"tempo unit", "tune\ntempo 130 bps\n", 2, 11, "'bpm' or 'ticks-per-second'"},
    // 128 beats of 4 rows of 6 ticks a minute are 51.2 ticks a second, which no timer plays.
    {"tempo between tick rates", "tune\n  speed 6\n  tempo 128 bpm\n", 3, 9,
     "51.2 ticks a second, and 127.5 bpm (51 ticks a second) or 130 bpm (52) would be exact"},
    {"tempo of rows a beat", "tune\ntempo 130 bpm 3\n", 2, 16, "'rows-per-beat'"},
    {"tempo in bpm at speed 0", "tune\nspeed 0\ntempo 130 bpm\n", 3, 7, "a speed of 1..31"},
    {"tempo of 0 ticks", "tune\ntempo 0 ticks-per-second\n", 2, 7, "1..6553 ticks a second"},
    {"tempo beside a rate", "tune\nrate 131\ntempo 52 ticks-per-second\n", 3, 1,
     "'rate' or 'tempo', not both; 'rate' was given on line 2"},
    {"tempo with slow timing", "tune\ntempo 52 ticks-per-second\nslow-timing on\n", 2, 7,
     "no tempo with slow-timing on"},
    {"beat of 0 rows", "tune\nbeat 0\n", 2, 6, "rows a beat, 1..64"},
    {"beat past a pattern", "tune\nbeat 65\n", 2, 6, "rows a beat, 1..64"},
    {"beat given twice", "tune\nbeat 4\nbeat 3\n", 3, 1, "'beat' was given on line 2"},
    {"title with a line feed", "tune\ntitle \"a\\x0Ab\"\n", 2, 7, "a title without"},
    {"author beside a description", "tune\ndescription \"x\"\nauthor \"me\"\n", 3, 1,
     "'description' or 'author', not both"},
    {"slow timing word", "tune\nslow-timing yes\n", 2, 13, "'on' or 'off'"},
    {"pattern list end too small", "tune\npattern-list-end 63\n", 2, 18, "64..FF"},
    {"riff list end that names a riff", "tune\nriff-list-end 37\n", 2, 15, "riff list terminator"},
    {"instrument number 0", "instrument 00 \"x\"\n", 1, 12, "01..7F"},
    {"instrument number above 7F", "instrument 80 \"x\"\n", 1, 12, "01..7F"},
    {"instrument without a name", "instrument 01\n", 1, 14, "the instrument's name"},
    {"level out of range", "instrument 01 \"x\"\nop 1 .... 1 0 64 15 0 0 15 0\n", 2, 15,
     "a level 0..63"},
    {"operator flags", "instrument 01 \"x\"\nop 2 ..X. 1 0 0 15 0 0 15 0\n", 2, 6,
     "operator flags"},
    {"operator 5", "instrument 01 \"x\"\nop 5 .... 1 0 0 15 0 0 15 0\n", 2, 4,
     "an operator number 1..4"},
    {"short operator line", "instrument 01 \"x\"\nop 1 .... 1 0 0 15\n", 2, 19, "a decay rate"},
    {"panning name", "instrument 01 \"x\"\npanning both middle\n", 2, 14, "a panning"},
    {"operators on algorithm 7",
     "instrument 01 \"x\"\nalgorithm 7\n" + ops + "opaque 00 00 00 00 00 00\n", 3, 1,
     "only panning and opaque bytes"},
    {"opaque bytes on algorithm 2", "instrument 01 \"x\"\nalgorithm 2\nopaque 1 2 3 4 5 6\n", 3, 8,
     "six opaque bytes"},
    {"opaque bytes on algorithm 0", "instrument 01 \"x\"\nopaque 01 02 03 04 05 06\n", 2, 1,
     "expected algorithm 7 for opaque bytes"},
    {"instrument field after its riff",
     "instrument 01 \"x\"\nriff\n00 | C-4 ++ .... | | | |\nvolume 3\n", 4, 1, "expected a row"},
    {"order entry", "order 0 1 x\n", 1, 11, "a pattern number 0..127"},
    {"order pattern 128", "order 128\n", 1, 7, "a pattern number 0..127"},
    {"jump target", "order jump 200\n", 1, 12, "a jump target position 0..127"},
    {"pattern number 100", "pattern 100\n", 1, 9, "a pattern number 0..99"},
    {"empty riff", "riff 3 channel 1\n00 | ... .. ....\npattern 4\n", 1, 1,
     "at least one entry in riff 3 of channel 1"},
    {"row before any block", "00 | C-4 ++ ....\n", 1, 1, "before rows"},
    {"rows out of order", "pattern 0\n05 | C-4 ++ .... | | | | | | | |\n04 | | | | | | | | |\n", 3,
     1, "a row after row 05"},
    {"row number 40", "pattern 0\n40 | | | | | | | | |\n", 3 - 1, 1, "a row number 00..3F"},
    {"a tenth cell", "pattern 0\n00 | C-4 ++ .... | | | | | | | | | C-4 ++ ....\n", 2, 34,
     "the end of the row after channel 9's cell"},
    {"too many cells", "riff 0 channel 1\n00 | C-4 ++ .... | C-4 ++ ....\n", 2, 18,
     "the end of the row after the one cell"},
    {"row past a short pattern", "pattern 0 rows 16\n10 | C-4 01 ....\n", 2, 1,
     "a row number 00..0F: pattern 0 has 16 rows"},
    {"pattern of no rows", "pattern 0 rows 0\n", 1, 16, "a length of 1..64 rows"},
    {"pattern of 65 rows", "pattern 0 rows 65\n", 1, 16, "a length of 1..64 rows"},
    {"pattern length word", "pattern 0 lines 16\n", 1, 11, "'rows'"},
    {"note name", "pattern 0\n00 | H-4 ++ .... | | | | | | | |\n", 2, 6, "expected a note"},
    {"note below the lowest block", "pattern 0\n00 | C-0 ++ .... | | | | | | | |\n", 2, 6,
     "expected a note"},
    {"raw note with bit 7", "pattern 0\n00 | %80 .. .... | | | | | | | |\n", 2, 6,
     "expected a note"},
    {"last-instrument mark without a note", "pattern 0\n00 | ... ++ .... | | | | | | | |\n", 2, 10,
     "expected a note with '+'"},
    {"instrument digits", "pattern 0\n00 | C-4 G1 .... | | | | | | | |\n", 2, 10,
     "expected an instrument"},
    {"command digits", "pattern 0\n00 | C-4 ++ 0C3 | | | | | | | |\n", 2, 13,
     "a command and parameter as 4 hex digits"},
    {"two fields in a cell", "pattern 0\n00 | | C-4 ++ | | | | | | |\n", 2, 8,
     "channel 2's cell as three fields"},
    {"two fields in an instrument riff cell", "instrument 01 \"x\"\nriff\n00 | | C-4 ++\n", 3, 8,
     "operator 1's cell as three fields"},
    {"open last bit outside a channel riff", "pattern 0\n00 : 3~ C-4 ++ ....\n", 2, 7,
     "expected no '~'"},
    {"entry list column", "pattern 0\n00 : G C-4 ++ ....\n", 2, 6, "one hex digit"},
    {"empty entry list", "pattern 0\n00 :\n", 2, 5, "an entry's channel (ch1..ch9) or column"},
    {"entry list channel 0", "pattern 0\n00 : ch0 C-4 ++ ....\n", 2, 6, "a channel ch1..ch9"},
    {"entry list channel 17", "pattern 0\n00 : ch17 C-4 ++ ....\n", 2, 6, "a channel ch1..ch9"},
    {"entry list channel in a riff", "riff 1 channel 2\n00 : ch1 C-4 ++ ....\n", 2, 6,
     "ch1..ch9 name a pattern's channels"},
    {"two entries in a channel riff row", "riff 1 channel 2\n00 : 0 C-4 ++ .... , 0 C-4 ++ ....\n",
     2, 1, "exactly one entry"},
    {"riff channel 0", "riff 1 channel 0\n", 1, 16, "a riff channel 1..9"},
    {"riff without channel word", "riff 1 2\n", 1, 8, "'channel'"},
    {"riff number 10", "riff 10 channel 1\n", 1, 6, "a riff number 0..9"},
    {"lone riff outside an instrument", "pattern 0\n00 | C-4 ++ .... | | | | | | | |\nriff\n", 3, 1,
     "'riff' alone inside an instrument"},
    // Line ends of every system count lines as an editor shows them, and end no column.
    {"fault after CR line ends", "tune\r  speed 6\r  speed 99\r", 3, 3,
     "'speed' was given on line 2"},
    {"fault after mixed line ends", "tune\r\n\rspeed 6\nspeed 7\r\n", 4, 1,
     "'speed' was given on line 3"},
    {"LF then CR ends two lines", "tune\n\rspeed 99\n", 3, 7, "a speed 0..31"},
    {"end of a CRLF line", "instrument 01\r\n", 1, 14, "the instrument's name"},
    // Control bytes are faults at their place, in strings and comments as well.
    {"escape byte in a word", "tune\nspeed 6\x1B[2J\n", 2, 8, "the control byte \\x1B"},
    {"vertical tab between words", "tune\x0Bspeed 6\n", 1, 5, "the control byte \\x0B"},
    {"form feed before a section", "\x0Ctune\n", 1, 1, "the control byte \\x0C"},
    {"delete byte", "tune\x7F\n", 1, 5, "the control byte \\x7F"},
    {"zero byte in a string", std::string("tune\ndescription \"a\0\"\n", 22), 2, 15,
     "the control byte \\x00"},
    {"escape byte in a comment", "tune ; \x1B]0;title\x07\n", 1, 8, "the control byte \\x1B"},
    // A source with no section is no tune, however it is empty.
    {"empty source", "", 1, 1, "got a source with no section"},
    {"blank lines only", "\n \t\r\n\r", 1, 1, "got a source with no section"},
    {"comments only", "; a tune to come\n\n   ; later\n", 1, 1, "got a source with no section"},
    {"byte order mark only", "\xEF\xBB\xBF", 1, 1, "got a source with no section"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadSource. Without it a failure would show the parameter as a dump of the struct's bytes.
void PrintTo(const BadSource& bad, std::ostream* out) {
    *out << bad.what;
}

// Needs no state of its own; it ties the row type to the test body and to the instantiation below,
// which must both use its name.
class SourceErrors : public testing::TestWithParam<BadSource> {};

TEST_P(SourceErrors, NameLineColumnAndExpectation) {
    const BadSource& bad = GetParam();
    // The second argument is the name that opens the reason, so it has to match the one spelled in
    // the prefix below.
    const authoring::BuildResult result = authoring::buildTune(bad.source, "bad.tune");
    // Stops here if the source was accepted, since there is then no position or reason to compare.
    ASSERT_TRUE(result.refusal) << bad.what;
    // A refused build must not hand out a partly built image along with its refusal.
    EXPECT_TRUE(result.image.empty());
    const Refusal& refusal = result.refusal;
    // Line and column are separate expectations, so a wrong line does not hide a wrong column, and
    // both print the full reason.
    EXPECT_EQ(refusal.line, bad.line) << bad.what << ": " << refusal.reason;
    EXPECT_EQ(refusal.column, bad.column) << bad.what << ": " << refusal.reason;
    // For the row "speed out of range" this is "bad.tune:2:9: ".
    const std::string prefix =
        "bad.tune:" + std::to_string(bad.line) + ":" + std::to_string(bad.column) + ": ";
    // Searching backwards from position 0 can match only at the very start, so the result is 0
    // exactly when the reason begins with the prefix. It is an assertion because the next step
    // cuts off that many characters, and substr throws when the start lies past the end.
    ASSERT_EQ(refusal.reason.rfind(prefix, 0), 0u) << refusal.reason;
    const std::string said = refusal.reason.substr(prefix.size());
    // Searches only what follows the prefix, so digits of the position cannot satisfy a fragment
    // by chance.
    EXPECT_NE(said.find(bad.fragment), std::string::npos) << bad.what << ": " << refusal.reason;
    // Holds for each row, also where the fragment comes from later in the sentence, such as "got a
    // source with no section".
    EXPECT_EQ(said.rfind("expected", 0), 0u) << refusal.reason;
}

// The last argument names each test by its row instead of its index, giving
// Table/SourceErrors.NameLineColumnAndExpectation/speed_out_of_range, which a test filter can pick
// out.
INSTANTIATE_TEST_SUITE_P(Table, SourceErrors, testing::ValuesIn(badSources),
                         [](const testing::TestParamInfo<BadSource>& param) {
                             std::string name;
                             for (const char* c = param.param.what; *c != 0; ++c) {
                                 // GoogleTest takes only letters, digits and underscores in these
                                 // names. The cast matters because isalnum is undefined for
                                 // negative values, which a plain char can hold for bytes above
                                 // 7F.
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

}  // namespace
