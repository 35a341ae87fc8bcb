// The editor's key list as '?' and fmtune edit --help show it: every key and what it does, whole,
// in a column as wide as the keys it holds.
#include <gtest/gtest.h>

#include <sstream>

#include "host/common/editor_key_help.h"

namespace {

// Words, however the lines broke them.
std::string squeezed(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    std::string out;
    while (in >> word) {
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

TEST(EditorKeyHelp, EveryEntryHoldsItsKeysWholeAndWhatTheyDoAfterThem) {
    for (const size_t width : {size_t{78}, size_t{100}}) {
        SCOPED_TRACE(width);
        const std::vector<std::string> lines = editorKeyHelpLines(width);
        for (const std::string& line : lines) {
            EXPECT_LE(line.size(), width) << line;
        }
        // As wide as the widest keys that stand in it, and no wider.
        size_t widest = 0;
        for (const KeyHelp& entry : editorKeyHelp()) {
            const size_t keys = std::string(entry.keys).size();
            if (entry.does[0] != '\0' && keys + 2 <= width / 3) {
                widest = std::max(widest, keys);
            }
        }
        const size_t column = widest + 2;
        // The entries in their order, each from a line of its own; one without keys goes on the
        // entry before, on the next line.
        size_t next = 0;
        for (const KeyHelp& entry : editorKeyHelp()) {
            const std::string keys = entry.keys;
            if (keys.empty()) {
                ASSERT_LT(next, lines.size());
                EXPECT_EQ(lines[next], std::string(column, ' ') + entry.does);
                ++next;
                continue;
            }
            while (next < lines.size() && lines[next].rfind(keys, 0) != 0) {
                ++next;
            }
            ASSERT_LT(next, lines.size()) << keys;
            const std::string& line = lines[next];
            if (entry.does[0] == '\0') {
                EXPECT_EQ(line, keys);
                continue;
            }
            // What the keys do follows them, beside them in the column (at 100 columns on one
            // line; at 78 too, each entry's words being short enough).
            EXPECT_EQ(squeezed(line.substr(keys.size())), squeezed(entry.does)) << keys;
            if (keys.size() + 2 <= column) {
                EXPECT_EQ(line.find_first_not_of(' ', keys.size()), column) << line;
            }
            ++next;
        }
    }
}

}  // namespace
