// The example in docs/tune-source.md compiles without a warning, and the error it quotes is the
// one a user gets.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "authoring/tune_authoring.h"

namespace {

// Returns the text between the first opening fence of that language and the next fence, or an
// empty string when there is none. The language must be followed directly by a line feed. If no
// closing fence follows, the rest of the text is returned.
std::string fencedBlock(const std::string& text, const std::string& language) {
    const std::string open = "```" + language + "\n";
    const size_t start = text.find(open);
    if (start == std::string::npos)
        return "";
    const size_t body = start + open.size();
    return text.substr(body, text.find("```", body) - body);
}

TEST(Documentation, ExampleCompilesAndItsQuotedErrorIsReal) {
    std::ifstream in(FMTUNE_DOCS_DIR "/tune-source.md");
    ASSERT_TRUE(in);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string example = fencedBlock(text.str(), "tune");
    ASSERT_FALSE(example.empty());
    const authoring::BuildResult built = authoring::buildTune(example, "example.tune");
    ASSERT_FALSE(built.refusal) << built.refusal.reason;
    EXPECT_TRUE(built.warnings.empty()) << built.warnings[0].text;

    std::string typo = example;
    const size_t row = typo.find("18 | C-5");
    ASSERT_NE(row, std::string::npos);
    // Five characters, "18 | ", lie before the note. The replacement is as long as the note, so
    // the rest of the row keeps its columns.
    typo.replace(row + 5, 3, "~~~");
    const authoring::BuildResult failed = authoring::buildTune(typo, "example.tune");
    std::string quoted = fencedBlock(text.str(), "text");
    // The block ends with the line feed before its closing fence, which the compiler's message
    // does not have.
    while (!quoted.empty() && quoted.back() == '\n')
        quoted.pop_back();
    EXPECT_EQ(failed.refusal.reason, quoted);
}

}  // namespace
