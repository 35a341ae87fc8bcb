// build(dump(image)) must give back every accepted image byte for byte, and the dump of the
// rebuilt image must be the dump itself.
#include <gtest/gtest.h>

#include <string>

#include "authoring/tune_authoring.h"
#include "player/tune_check.h"
#include "tests/authoring/random_tune_image.h"
#include "tests/support/tune_image_builder.h"

namespace {

// Both tests of generated images walk the same seeds from 1 up to this number, so the oddities
// found by the second are ones that the first has sent through the round trip.
constexpr uint32_t generatedImages = 2000;

// The assertions return from this function only, so a caller that has more to do must ask for a
// fatal failure itself. The label is also the file name given to the compiler and so shows up in
// its messages.
void expectRoundTrip(const std::vector<uint8_t>& image, const std::string& label) {
    const TuneCheck check = checkTuneImage(image.data(), image.size());
    // Checked first, so that a fault in the generator is not taken for one in dump or build.
    ASSERT_TRUE(check.accepted) << label
                                << ": the generator made a rejected image: " << check.reason;
    const authoring::DumpResult dump = authoring::dumpTune(image.data(), image.size());
    ASSERT_FALSE(dump.refusal) << label;
    const authoring::BuildResult built = authoring::buildTune(dump.source, label);
    ASSERT_FALSE(built.refusal) << label << ": " << built.refusal.reason << "\n" << dump.source;
    // Equal bytes are required, not just an equal tune: free bits and odd terminators have to
    // survive the trip through text.
    ASSERT_EQ(built.image, image) << label << "\n" << dump.source;
    const authoring::DumpResult again = authoring::dumpTune(built.image.data(), built.image.size());
    ASSERT_FALSE(again.refusal) << label;
    EXPECT_EQ(again.source, dump.source) << label;
}

TEST(RoundTrip, GeneratedImagesComeBackByteForByte) {
    for (uint32_t seed = 1; seed <= generatedImages; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        expectRoundTrip(randomTuneImage(seed), "seed-" + std::to_string(seed));
        // Stops at the first seed that breaks, since one fault could otherwise print thousands of
        // dumps. A difference found only in the second dump is not fatal and lets the loop go on.
        if (testing::Test::HasFatalFailure())
            return;
    }
}

// The round trip above only means something if the generated images reach the corners of the
// format; each spelling below appears in a dump only when its oddity is in the image.
TEST(RoundTrip, GeneratedImagesReachEveryOddity) {
    const std::vector<std::pair<std::string, std::string>> oddities = {
        {"an entry list row", "\n0"},  // filled in below: rows like "1F :"
        {"a channel riff entry with its last-entry bit clear", "~ "},
        {"a raw note byte", " %"},
        {"an explicit instrument beside the last-instrument mark", " +"},
        {"the last-instrument mark", " ++ "},
        {"a key off", "=== "},
        {"an algorithm 7 record", "opaque"},
        {"flags bit 7", "flag-bit-7 on"},
        {"slow timing", "slow-timing on"},
        {"no rate field", "rate none"},
        {"an odd pattern list terminator", "pattern-list-end"},
        {"an odd riff list terminator", "riff-list-end"},
        {"an order jump marker", " jump "},
        {"a name byte that needs an escape", "\\x"},
        {"an instrument riff", "    riff\n"},
        {"a channel riff", "\nriff "},
        {"a pattern shorter than 64 rows", " rows "},
        {"a title", "    title \""},
        {"an author", "    author \""},
        {"a description of more than two lines", "    description \""},
        {"a pattern entry named by its channel", " : ch"},
    };
    // One flag for each oddity, gathered over all seeds; a single image that shows it is enough.
    std::vector<bool> seen(oddities.size(), false);
    bool listRow = false;
    for (uint32_t seed = 1; seed <= generatedImages; ++seed) {
        const std::vector<uint8_t> image = randomTuneImage(seed);
        const std::string source = authoring::dumpTune(image.data(), image.size()).source;
        // Starts at 1 because the text in entry 0 would also match ordinary rows such as "00 |
        // C-4". List rows are found by their " : " instead, and the result is put in entry 0 after
        // the loop.
        for (size_t i = 1; i < oddities.size(); ++i) {
            if (source.find(oddities[i].second) != std::string::npos)
                seen[i] = true;
        }
        listRow = listRow || source.find(" : ") != std::string::npos;
    }
    seen[0] = listRow;
    for (size_t i = 0; i < oddities.size(); ++i) {
        EXPECT_TRUE(seen[i]) << "no generated image has " << oddities[i].first;
    }
}

// A fixed image from another encoder than the random generator, so the round trip does not rest on
// one writer's idea of the format.
TEST(RoundTrip, BuilderImagesComeBack) {
    using namespace test_tune;
    Tune tune;
    tune.description = "two instruments, two patterns, a riff";
    Instrument lead;
    lead.number = 3;
    lead.name = "lead";
    lead.algorithm = 4;
    lead.secondFeedback = 5;
    lead.detune = 3;
    Instrument ghost;
    // The same number as the lead instrument: both records must come back, in this order, rather
    // than be merged or replaced.
    ghost.number = 3;
    ghost.algorithm = 7;
    // Six bytes, the number that an algorithm 7 record carries in place of its operator settings.
    ghost.opaque = {1, 2, 3, 4, 5, 6};
    tune.instruments = {lead, ghost};
    tune.orders = {0, 1, 0x80};
    // Rows 0 and 63 with columns 0 and 8 are the outermost places of a pattern of 64 rows and 9
    // channels. The second pattern starts at row 5, so the empty rows before it must not turn into
    // records.
    tune.patterns = {
        {0, {{0, {{0, note(12, 4), 3, 12, 0x30}, {8, reuse(note(1, 2))}}}, {63, {{4, keyOff()}}}}},
        {1, {{5, {{2, -1, -1, 27, 11}}}}},
    };
    ChannelRiff riff;
    riff.number = 1;
    riff.channel = 1;
    riff.block = {{0, {{0, note(5, 3)}}}, {2, {{0, -1, -1, 13, 0}}}};
    tune.riffs = {riff};
    expectRoundTrip(encodeTune(tune), "builder");
}

}  // namespace
