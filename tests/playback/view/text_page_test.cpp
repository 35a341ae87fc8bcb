// Lists in the grid's place: a table's key column as wide as its keys, long words wrapped under
// themselves, and a page that scrolls saying where it stands.
#include "playback/view/text_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TextPage, WrapsBetweenWordsAndIndentsWhatFollows) {
    EXPECT_EQ(wrappedText("one two three four", 9, 2),
              (std::vector<std::string>{"one two", "  three", "  four"}));
    // A word longer than the room is broken, not lost.
    EXPECT_EQ(wrappedText("abcdefghij", 4), (std::vector<std::string>{"abcd", "efgh", "ij"}));
    EXPECT_EQ(wrappedText("", 10), (std::vector<std::string>{""}));
}

TEST(TextPage, TablesSizeTheKeyColumnToTheKeys) {
    const std::vector<KeyHelp> rows = {
        {"Heading", ""},
        {"m", "one key"},
        {"Ctrl-A Ctrl-O", "two keys whose words wrap at this width, on and on"},
        {"keys far too wide for the column", "go on the line below"},
    };
    std::vector<std::string> text;
    for (const PageLine& line : tableLines(rows, 48)) {
        text.push_back(line.text);
        EXPECT_LE(line.text.size(), 48u) << line.text;
    }
    // The column: the widest keys within a third of the width, and two spaces.
    EXPECT_EQ(text, (std::vector<std::string>{"Heading", "m              one key",
                                              "Ctrl-A Ctrl-O  two keys whose words wrap at this",
                                              "               width, on and on",
                                              "keys far too wide for the column",
                                              "               go on the line below"}));
}

TEST(TextPage, APageLongerThanItsRoomSaysWhereItStands) {
    std::vector<PageLine> lines;
    for (int i = 1; i <= 30; ++i) {
        lines.push_back({"line " + std::to_string(i)});
    }
    PageFit fit;
    const std::vector<ViewLine> shown = pageLines("Title", lines, 100, 12, 60, &fit);
    ASSERT_EQ(shown.size(), 12u);
    EXPECT_EQ(shown[0].text, "  Title");
    // Held at the end: ten lines of the list and the line that says which.
    EXPECT_EQ(fit.rows, 10u);
    EXPECT_EQ(fit.maxFirst, 20u);
    EXPECT_EQ(shown[1].text, "  line 21");
    EXPECT_EQ(shown[10].text, "  line 30");
    EXPECT_EQ(shown[11].text.rfind("  lines 21-30 of 30", 0), 0u) << shown[11].text;
    // One that fits says nothing of scrolling.
    const std::vector<ViewLine> all = pageLines("Title", {{"a"}, {"b"}}, 0, 12, 60, &fit);
    EXPECT_EQ(fit.maxFirst, 0u);
    EXPECT_EQ(all[2].text, "  b");
    EXPECT_EQ(all[11].text, "");
}

}  // namespace
