// The synth against the chip: every stream in streams/ rendered from power-on must give, frame
// for frame and bit for bit, the reference renderer's output stored beside it (its CRC-32 over
// the whole render, and a few frames around the loudest point so that a mismatch shows numbers).
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "synth/opl3_synth.h"
#include "tools/register_trace.h"

namespace {

// Each ".trace" file in this directory becomes one test case, and its base name also finds the
// ".expect" file beside it. The trace is parsed, its frame count is checked against the
// expectation, and a new synth renders it. The excerpt and the checksum are then compared
// separately, so a mismatch in one still lets the other report.
const std::string streamDirectory = FMTUNE_SYNTH_STREAMS;

struct Expectation {
    uint64_t frames = 0;
    uint32_t crc = 0;
    uint64_t excerptStart = 0;
    std::vector<int16_t> excerpt;  // interleaved
};

// Any line that is not blank, a "#" comment or a known key must hold one frame as two integers,
// left then right; anything else fails the whole file.
bool readExpectation(const std::string& path, Expectation& e) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "frames") {
            words >> e.frames;
        } else if (key == "crc32") {
            // The hex mode lasts only as long as this line's own stream, so the decimal fields are
            // unaffected.
            words >> std::hex >> e.crc;
        } else if (key == "excerpt") {
            words >> e.excerptStart;
        } else {
            int left = 0;
            int right = 0;
            // The first number was already consumed as the key, so the pair is read again from the
            // full line.
            std::istringstream pair(line);
            if (!(pair >> left >> right)) {
                return false;
            }
            e.excerpt.push_back(static_cast<int16_t>(left));
            e.excerpt.push_back(static_cast<int16_t>(right));
        }
    }
    // A file that could not be opened yields no lines and is refused here, with frames still 0.
    return e.frames > 0 && !e.excerpt.empty();
}

std::vector<std::string> streamNames() {
    std::vector<std::string> names;
    if (DIR* dir = opendir(streamDirectory.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            const std::string suffix = ".trace";
            // The strict comparison skips a file named just ".trace" and keeps the offset below
            // from wrapping. For "drum.trace", 10 - 6 = 4 leaves "drum".
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                names.push_back(name.substr(0, name.size() - suffix.size()));
            }
        }
        closedir(dir);
    }
    // Directory order is unspecified, so sorting keeps the test order stable.
    std::sort(names.begin(), names.end());
    return names;
}

class RegisterStream : public testing::TestWithParam<std::string> {};

TEST_P(RegisterStream, RendersAsTheChipDoes) {
    const std::string base = streamDirectory + "/" + GetParam();
    std::string error;
    ParsedTrace trace;
    ASSERT_TRUE(readRegisterTrace(base + ".trace", trace, error)) << error;
    Expectation expected;
    ASSERT_TRUE(readExpectation(base + ".expect", expected)) << base << ".expect";
    ASSERT_EQ(trace.frames, expected.frames);

    auto synth = std::make_unique<Opl3Synth>();
    const std::vector<int16_t> out = renderRegisterTrace(trace, *synth);
    // The start counts frames but the samples are interleaved: start 100 with 8 values covers
    // out[200] to out[207]. This must hold before the iterators below are formed.
    ASSERT_LE(expected.excerptStart * 2 + expected.excerpt.size(), out.size());
    const std::vector<int16_t> excerpt(
        out.begin() + static_cast<std::ptrdiff_t>(expected.excerptStart * 2),
        out.begin() +
            static_cast<std::ptrdiff_t>(expected.excerptStart * 2 + expected.excerpt.size()));
    EXPECT_EQ(excerpt, expected.excerpt) << "frames from " << expected.excerptStart;
    EXPECT_EQ(crc32OfSamples(out.data(), out.size()), expected.crc)
        << "tools/compare_with_reference shows the first differing frame against a reference WAV";
}

INSTANTIATE_TEST_SUITE_P(Streams, RegisterStream, testing::ValuesIn(streamNames()),
                         [](const testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // names must stay unique, so two streams may not differ only by "-"
                             // against "_".
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// An empty directory would make the suite above pass by having nothing in it.
TEST(RegisterStreams, AreThere) {
    EXPECT_GE(streamNames().size(), 15u) << streamDirectory;
}

}  // namespace
