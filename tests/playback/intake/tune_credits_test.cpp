// The title and author hosts show come from the description as tune source writes it, and the
// dumper reads the same two lines back.
#include <gtest/gtest.h>

#include <string>

#include "authoring/tune_authoring.h"
#include "playback/intake/tune_credits.h"
#include "tune/builtin_tune.h"

namespace {

TEST(TuneCredits, TheFirstLineIsTheTitleTheRestTheAuthor) {
    struct Case {
        std::string description;
        std::string title;
        std::string author;
    };
    // Only the first line break divides title from author. Later ones stay in the author, as in
    // "A. Writer\n1996", and a description that begins with a break has an empty title but still
    // an author.
    const Case cases[] = {
        {"", "", ""},
        {"Lanterns", "Lanterns", ""},
        {"Lanterns\nA. Writer", "Lanterns", "A. Writer"},
        {"\nA. Writer", "", "A. Writer"},
        {"Lanterns\nA. Writer\n1996", "Lanterns", "A. Writer\n1996"},
    };
    for (const Case& c : cases) {
        const TuneCredits credits = creditsOf(c.description);
        EXPECT_EQ(credits.title, c.title) << c.description;
        EXPECT_EQ(credits.author, c.author) << c.description;
    }
}

TEST(TuneCredits, ReadFromAnImageAsTheSourceWroteThem) {
    // The same credits must come back whichever rate line follows them in the source.
    for (const char* rate : {"rate none", "tempo 52 ticks-per-second"}) {
        const std::string source =
            std::string("tune\n  title \"Lanterns\"\n  author \"A. Writer\"\n  ") + rate +
            "\npattern 0\n00 | C-4 .. ....\n";
        const authoring::BuildResult built = authoring::buildTune(source, "t.tune");
        ASSERT_FALSE(built.refusal) << built.refusal.reason;
        const TuneCredits credits = readTuneCredits(built.image.data());
        EXPECT_EQ(credits.title, "Lanterns") << rate;
        EXPECT_EQ(credits.author, "A. Writer") << rate;
        const authoring::DumpResult dump =
            authoring::dumpTune(built.image.data(), built.image.size());
        ASSERT_FALSE(dump.refusal) << dump.refusal.reason;
        // The dump is expected to indent these lines by four spaces although the source above uses
        // two, so the search is for the dumper's own layout, not a copy of the input.
        EXPECT_NE(dump.source.find("    title \"Lanterns\"\n    author \"A. Writer\"\n"),
                  std::string::npos)
            << dump.source;
    }
    // A tune without a title reads as an empty string.
    EXPECT_EQ(readTuneCredits(builtinTuneImage).title, "");
}

}  // namespace
