// Text from outside as a terminal is handed it: what could move the cursor, retitle the window or
// turn the line around is escaped byte by byte, what is plain text in any script stays.
#include "outcome/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShownText, EscapesControlsOfEveryKindAndKeepsText) {
    const struct {
        const char* what;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain text", "Night Ferry", "Night Ferry"},
        {"letters past ASCII", "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC",
         "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC"},
        {"an escape sequence", "a\x1B[2Jb", "a\\x1b[2Jb"},
        {"a C1 control",
         "a\xC2\x9B"
         "2Jb",
         "a\\xc2\\x9b2Jb"},
        {"not UTF-8", "a\xFF\xC3", "a\\xff\\xc3"},
        // Each of them could make the rest of the line read in another order than it is.
        {"right-to-left override",
         "title\xE2\x80\xAE"
         "3pm.exe",
         "title\\xe2\\x80\\xae3pm.exe"},
        {"left-to-right embedding",
         "\xE2\x80\xAA"
         "x",
         "\\xe2\\x80\\xaax"},
        {"pop directional formatting", "x\xE2\x80\xAC", "x\\xe2\\x80\\xac"},
        {"left-to-right isolate",
         "\xE2\x81\xA6"
         "x",
         "\\xe2\\x81\\xa6x"},
        {"pop directional isolate", "x\xE2\x81\xA9", "x\\xe2\\x81\\xa9"},
        // Its neighbours are ordinary punctuation.
        {"a narrow no-break space and a word joiner",
         "a\xE2\x80\xAF"
         "b\xE2\x81\xA0",
         "a\xE2\x80\xAF"
         "b\xE2\x81\xA0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shownText(c.text), c.shown);
    }
}

TEST(ShownText, IsCutToALengthInCharacters) {
    EXPECT_EQ(shownText("abcdef", 4), "abcd...");
    EXPECT_EQ(shownText("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9...");
    EXPECT_EQ(shownText("abcd", 4), "abcd");
}

}  // namespace
