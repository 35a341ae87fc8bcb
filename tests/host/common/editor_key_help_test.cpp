// The editor's key list as '?' and fmtune edit --help show it: every key and what it does, whole.
#include <gtest/gtest.h>

#include "host/common/editor_key_help.h"

TEST(EditorKeyHelp, EveryLineHoldsItsKeysWholeAndWhatTheyDoAfterThem) {
    const std::vector<KeyHelp>& help = editorKeyHelp();
    const std::vector<std::string> lines = editorKeyHelpLines(22);
    ASSERT_EQ(lines.size(), help.size());
    for (size_t i = 0; i < help.size(); ++i) {
        const std::string keys = help[i].keys;
        const std::string does = help[i].does;
        if (does.empty()) {
            EXPECT_EQ(lines[i], keys);
            continue;
        }
        const size_t at = lines[i].size() - does.size();
        EXPECT_EQ(lines[i].substr(0, keys.size()), keys) << lines[i];
        EXPECT_EQ(lines[i].substr(at), does) << lines[i];
        EXPECT_GT(at, keys.size()) << "no space between the keys and what they do: " << lines[i];
        // The column lines up wherever the keys fit in it.
        if (keys.size() < 22) {
            EXPECT_EQ(at, 22u) << lines[i];
        }
    }
}
