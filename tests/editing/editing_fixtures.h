// Sources the editing tests start from: a small tune of its own, the examples, the built-in
// tune's dump and a new tune.
#ifndef FMTUNE_TESTS_EDITING_EDITING_FIXTURES_H
#define FMTUNE_TESTS_EDITING_EDITING_FIXTURES_H

#include <ostream>
#include <string>
#include <vector>

namespace fixtures {

// A tune of one instrument and a four-row pattern whose rows are written sparsely, one with a
// comment.
const std::string& smallTune();

// `text` with its first `from` replaced by `to`; fails the test when `from` is not in it.
std::string replaced(std::string text, const std::string& from, const std::string& to);

std::string example(const std::string& name);
std::string builtinDump();

struct NamedSource {
    std::string name;
    std::string text;
};
// Every fixture above and the new tune.
std::vector<NamedSource> allSources();
// Test names show the fixture by its name.
void PrintTo(const NamedSource& source, std::ostream* out);

// A case's name as a test's name: letters and digits kept, anything else '_'.
std::string testName(std::string name);

}  // namespace fixtures

#endif
