// The sources made for hearing parts of a document: its instruments whatever faults the rest
// holds, and one pattern looped.
#include <gtest/gtest.h>

#include "authoring/image_codec.h"
#include "authoring/tune_authoring.h"
#include "editing/commands/derived_sources.h"
#include "tests/editing/editing_fixtures.h"

namespace {

using namespace editing;

authoring::TuneModel built(const std::string& source) {
    const authoring::BuildResult result = authoring::buildTune(source, "d.tune");
    EXPECT_FALSE(result.refusal) << result.refusal.reason;
    return authoring::decodeImage(result.image.data(), result.image.size());
}

TEST(DerivedSources, TheInstrumentsBuildWhateverTheRestHolds) {
    // A faulty note in a pattern and a faulty second instrument: the first still sounds.
    std::string text = fixtures::replaced(fixtures::smallTune(), "C-4 01", "~~~ 01");
    text = fixtures::replaced(text, "\norder", "\ninstrument 02 \"Bad\"\n    volume 300\n\norder");
    ASSERT_TRUE(authoring::buildTune(text, "d.tune").refusal);
    const authoring::TuneModel tune = built(instrumentsSource(SourceOutline(text), text));
    ASSERT_EQ(tune.instruments.size(), 1u);
    EXPECT_EQ(tune.instruments[0].number, 1);
    EXPECT_EQ(tune.instruments[0].operators[0][2], 0xF4);  // attack 15, decay 4
}

TEST(DerivedSources, APatternLoopsAloneOverTheWholeOrderList) {
    const std::string text = fixtures::example("harbour.tune") + "\norder 3 3\n";
    const authoring::TuneModel tune = built(patternLoopSource(SourceOutline(text), text, 2));
    EXPECT_EQ(tune.orders, authoring::Bytes{2});
    const std::string none = "tune\npattern 4 rows 2\n00 | C-4 01 ....\n";
    EXPECT_EQ(built(patternLoopSource(SourceOutline(none), none, 4)).orders, authoring::Bytes{4});
}

}  // namespace
