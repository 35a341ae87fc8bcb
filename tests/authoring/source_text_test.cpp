// What the compiler takes as source text: line ends of every system, and tabs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/tune_authoring.h"

namespace {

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

std::vector<uint8_t> imageOf(const std::string& source) {
    const authoring::BuildResult built = authoring::buildTune(source, "lines.tune");
    EXPECT_TRUE(built.ok) << built.error;
    return built.image;
}

TEST(SourceText, LineEndsOfEverySystemBuildTheSameImage) {
    const std::vector<uint8_t> unix = imageOf(joined({"\n"}));
    ASSERT_FALSE(unix.empty());
    const std::vector<std::vector<std::string>> endings = {
        {"\r\n"}, {"\r"}, {"\n", "\r\n", "\r"}, {"\r", "\r\n"}};
    for (const auto& ending : endings) {
        EXPECT_EQ(imageOf(joined(ending)), unix) << "ending " << ending.size();
    }
    std::string unended = joined({"\r"});
    unended.pop_back();
    EXPECT_EQ(imageOf(unended), unix);
    EXPECT_EQ(imageOf("\xEF\xBB\xBF" + joined({"\r\n"})), unix);
}

TEST(SourceText, TabsSeparateFieldsAndAreBytesInStrings) {
    const std::vector<uint8_t> spaced = imageOf("tune\n  speed 3\n  description \"a\\x09b\"\n");
    EXPECT_EQ(imageOf("tune\n\tspeed\t3 \t\n\tdescription\t\"a\tb\"\n"), spaced);
}

}  // namespace
