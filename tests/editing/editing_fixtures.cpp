/*
 * Gathers the source texts that editing tests start from, and helpers that turn them into expected
 * texts and test names. Texts come from a literal, from files on disk, from dumping the built-in
 * image and from the new-tune command, and allSources puts them in one list of name and text.
 */
#include "tests/editing/editing_fixtures.h"
#include <cctype>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "authoring/tune_authoring.h"
#include "editing/commands/new_tune.h"
#include "tune/builtin_tune.h"

namespace fixtures {

const std::string& smallTune() {
    static const std::string text =
        "; a small tune\n"
        "tune\n"
        "    speed 6\n"
        "\n"
        "instrument 01 \"Lead\"\n"
        "    op 1  ..S.    1   0     0     15     4       4       8    0\n"
        "\n"
        "order 0\n"
        "\n"
        "pattern 0 rows 4\n"
        "00 | C-4 01 ....   ; first\n"
        "02 | | E-4 01 0C20\n";
    return text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    // EXPECT_NE records the failure but does not stop the function, so the check below is still
    // needed: replace would throw on npos. The caller then gets the text back unchanged.
    EXPECT_NE(at, std::string::npos) << "no '" << from << "' in\n" << text;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string example(const std::string& name) {
    // A file that can't be opened gives an empty string. Binary mode keeps line ends as they are
    // on disk.
    std::ifstream in(std::string(FMTUNE_EXAMPLES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string builtinDump() {
    return authoring::dumpTune(builtinTuneImage, builtinTuneSize).source;
}

std::vector<NamedSource> allSources() {
    return {{"small", smallTune()},
            {"clockwork", example("clockwork.tune")},
            {"harbour", example("harbour.tune")},
            {"lanterns", example("lanterns.tune")},
            {"built-in dump", builtinDump()},
            {"new tune", editing::newTuneText()}};
}

void PrintTo(const NamedSource& source, std::ostream* out) {
    *out << source.name;
}

std::string testName(std::string name) {
    for (char& c : name) {
        // isalnum is undefined for negative values, hence the cast. "built-in dump" becomes
        // "built_in_dump".
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

}  // namespace fixtures
