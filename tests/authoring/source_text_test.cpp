// What the compiler takes as source text, and how its messages show the source: line ends of
// every system, tabs, and words that are long, not UTF-8 or would steer a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/source_echo.h"
#include "authoring/tune_authoring.h"

namespace {

// A small tune held as lines without their ends, so that joined() can put different line ends on
// the same text and every result can be compared by its image. The comment line and the empty line
// are there because they too must end properly under each line end.
const std::vector<std::string> tuneLines = {"; a comment line",
                                            "tune",
                                            "  title \"Lines\"",
                                            "  speed 3",
                                            "",
                                            "pattern 0 rows 2",
                                            "00 | C-4 01 .... | E-4 01 ....",
                                            "01 | === .. ...."};

std::string joined(const std::vector<std::string>& endings) {
    std::string text;
    for (size_t i = 0; i < tuneLines.size(); ++i)
        text += tuneLines[i] + endings[i % endings.size()];
    return text;
}

// A refusal is reported with EXPECT because ASSERT cannot be used in a function that returns a
// value. The caller therefore goes on with whatever image came back.
std::vector<uint8_t> imageOf(const std::string& source) {
    const authoring::BuildResult built = authoring::buildTune(source, "lines.tune");
    EXPECT_FALSE(built.refusal) << built.refusal.reason;
    return built.image;
}

TEST(SourceText, LineEndsOfEverySystemBuildTheSameImage) {
    const std::vector<uint8_t> unix = imageOf(joined({"\n"}));
    // Two refused sources could both give an empty image and compare equal, so the reference image
    // has to hold something before it is used.
    ASSERT_FALSE(unix.empty());
    const std::vector<std::vector<std::string>> endings = {
        {"\r\n"}, {"\r"}, {"\n", "\r\n", "\r"}, {"\r", "\r\n"}};
    for (const auto& ending : endings) {
        EXPECT_EQ(imageOf(joined(ending)), unix) << "ending " << ending.size();
    }
    // Taking off one byte removes the whole last line end only because that end is a lone "\r";
    // the final row then stops at the end of the text.
    std::string unended = joined({"\r"});
    unended.pop_back();
    EXPECT_EQ(imageOf(unended), unix);
    // A UTF-8 byte order mark at the very start of a source is skipped. Inside a word it is
    // escaped, as the table below expects.
    EXPECT_EQ(imageOf("\xEF\xBB\xBF" + joined({"\r\n"})), unix);
}

// In the C++ literals "\\x09" reaches the compiler as a four-character escape and "\t" as a real
// tab. Inside quotes both become byte 9; outside them tabs count as blanks, also at the end of a
// line.
TEST(SourceText, TabsSeparateFieldsAndAreBytesInStrings) {
    const std::vector<uint8_t> spaced = imageOf("tune\n  speed 3\n  description \"a\\x09b\"\n");
    EXPECT_EQ(imageOf("tune\n\tspeed\t3 \t\n\tdescription\t\"a\tb\"\n"), spaced);
}

struct Echo {
    const char* what;
    std::string word;
    std::string shown;
};

// This has to stay above the echoes table: both are filled at run time, in the order they are
// defined.
const std::string forty(40, 'A');

std::string repeated(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// The limit of 40 counts characters, not bytes: 50 two-byte letters are cut to 40 and reported as
// 100 bytes. An escaped byte counts as one, so 39 letters and \xFF fill the limit although the
// escape prints four characters. Some literals are split because a hex escape would otherwise
// swallow a following hex digit such as 'e' or 'b'.
const Echo echoes[] = {
    {"plain word", "C-4", "'C-4'"},
    {"UTF-8 letters",
     "Gr\xC3\xB6\xC3\x9F"
     "e \xE2\x99\xAA",
     "'Gr\xC3\xB6\xC3\x9F"
     "e \xE2\x99\xAA'"},
    {"backslash", "a\\x41", "'a\\\\x41'"},
    {"control byte", "a\x1B[2Jb", "'a\\x1B[2Jb'"},
    {"delete byte", "\x7F", "'\\x7F'"},
    {"byte that starts no UTF-8", "\xFF\xFE", "'\\xFF\\xFE'"},
    {"UTF-8 cut short", "a\xC3", "'a\\xC3'"},
    {"overlong slash", "\xC0\xAF", "'\\xC0\\xAF'"},
    {"surrogate half", "\xED\xA0\x80", "'\\xED\\xA0\\x80'"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "'\\xF4\\x90\\x80\\x80'"},
    {"C1 control sequence introducer",
     "\xC2\x9B"
     "2J",
     "'\\xC2\\x9B"
     "2J'"},
    {"line separator",
     "a\xE2\x80\xA8"
     "b",
     "'a\\xE2\\x80\\xA8"
     "b'"},
    {"right-to-left override",
     "\xE2\x80\xAE"
     "cba",
     "'\\xE2\\x80\\xAE"
     "cba'"},
    {"byte order mark", "\xEF\xBB\xBFtune", "'\\xEF\\xBB\\xBFtune'"},
    {"forty characters whole", forty, "'" + forty + "'"},
    {"one past the limit", forty + "B", "'" + forty + "...' (41 bytes)"},
    {"100 KB word", std::string(100000, 'A'), "'" + forty + "...' (100000 bytes)"},
    {"escape at the cut kept whole",
     std::string(39, 'A') + "\xFF"
                            "BB",
     "'" + std::string(39, 'A') + "\\xFF...' (42 bytes)"},
    {"UTF-8 at the cut kept whole", repeated("\xC3\xA9", 50),
     "'" + repeated("\xC3\xA9", 40) + "...' (100 bytes)"},
};

// GoogleTest finds this by the argument's namespace and prints the case's name on a failure in
// place of its raw bytes.
void PrintTo(const Echo& echo, std::ostream* out) {
    *out << echo.what;
}

class EchoedWords : public testing::TestWithParam<Echo> {};

TEST_P(EchoedWords, AreEscapedAndCut) {
    EXPECT_EQ(authoring::echoWord(GetParam().word), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Table, EchoedWords, testing::ValuesIn(echoes));

bool isOneShortPrintableLine(const std::string& text) {
    if (text.size() > 300)
        return false;
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 would be negative and fail the test below
        // 0x20, so UTF-8 text would be rejected without the cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

TEST(SourceText, MessagesAboutHostileWordsAreOneShortLine) {
    const std::string hostile[] = {
        "tune\n" + std::string(100000, 'x') + " 6\n",
        "tune\nspeed " + std::string(100000, '9') + "\n",
        "pattern 0\n00 | " + std::string(100000, '\xE2') + " 01 ....\n",
        "tune\nspe\xFF\xC2\x85"
        "ed 6\n",
        "order 1 \xE2\x80\xA8"
        "2\n",
    };
    for (const std::string& source : hostile) {
        const authoring::BuildResult built = authoring::buildTune(source, "hostile.tune");
        ASSERT_TRUE(built.refusal);
        EXPECT_TRUE(isOneShortPrintableLine(built.refusal.reason))
            << built.refusal.reason.substr(0, 400);
    }
    // Bytes from 0x80 up pass the helper above, so a raw \xC2\x85 would get through it. The exact
    // echo is compared here to show that it was escaped.
    const authoring::BuildResult unknown = authoring::buildTune(
        "tune\nspe\xFF\xC2\x85"
        "ed 6\n",
        "hostile.tune");
    const std::string shown = "got 'spe\\xFF\\xC2\\x85ed'";
    // Without this check a shorter reason would make the subtraction wrap round, and substr would
    // throw.
    ASSERT_GE(unknown.refusal.reason.size(), shown.size());
    EXPECT_EQ(unknown.refusal.reason.substr(unknown.refusal.reason.size() - shown.size()), shown)
        << unknown.refusal.reason;
}

}  // namespace
