// Whole plays against the reference chip with its writes paced as ours are: the built-in tune,
// the four reference vectors, the examples and two register logs that put many writes on one
// moment, each rendered here at the synth's rate from start to end, release included, must give
// the very frames that the reference renderer gave for the same play (pinned in paced/ as frame
// count and CRC-32; tests/playback/paced/regenerate-expectations remakes them).
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/tune_authoring.h"
#include "playback/log_readers/log_reader.h"
#include "playback/logs/register_log.h"
#include "playback/model/log_play_model.h"
#include "playback/model/play_model.h"
#include "tune/builtin_tune.h"

namespace {

const std::string top = FMTUNE_SOURCE_DIR;

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Expectation {
    uint64_t frames = 0;
    uint32_t crc = 0;
};

Expectation readExpectation(const std::string& name) {
    std::ifstream in(top + "/tests/playback/paced/" + name + ".expect");
    Expectation e;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "frames") {
            words >> e.frames;
        } else if (key == "crc32") {
            words >> std::hex >> e.crc;
        }
    }
    return e;
}

// Renders a model to its end in blocks, folding the 16-bit frames into a CRC-32 as they come.
template <typename Model, typename Done>
Expectation renderWhole(Model& model, Done done) {
    Expectation got;
    got.crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    std::vector<float> block(2 * 4096);
    std::vector<uint8_t> bytes(4 * 4096);
    while (!done(model)) {
        const size_t frames = model.render(block.data(), 4096);
        for (size_t i = 0; i < 2 * frames; ++i) {
            const auto sample = static_cast<int16_t>(block[i] * 32768.0f);
            bytes[2 * i] = static_cast<uint8_t>(sample & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>((sample >> 8) & 0xFF);
        }
        got.crc =
            static_cast<uint32_t>(crc32(got.crc, bytes.data(), static_cast<uInt>(4 * frames)));
        got.frames += frames;
    }
    return got;
}

struct Case {
    const char* name;
    const char* file;  // from the repository's top; empty: the built-in tune
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class PacedReference : public ::testing::TestWithParam<Case> {};

TEST_P(PacedReference, WholePlayEqualsTheReferenceChip) {
    const Case& c = GetParam();
    const Expectation expected = readExpectation(c.name);
    ASSERT_GT(expected.frames, 0u) << "no expectation for " << c.name;
    const std::string file = c.file;
    Expectation got;
    if (file.size() > 4 &&
        (file.substr(file.size() - 4) == ".vgm" || file.substr(file.size() - 4) == ".dro")) {
        RegisterLog log;
        ASSERT_FALSE(readRegisterLog(readBytes(top + "/" + file), log));
        LogPlayModel model(log, 0);
        got = renderWhole(model, [](const LogPlayModel& m) { return m.finished(); });
    } else {
        std::vector<uint8_t> image(builtinTuneImage, builtinTuneImage + builtinTuneSize);
        if (file.size() > 5 && file.substr(file.size() - 5) == ".tune") {
            const std::vector<uint8_t> text = readBytes(top + "/" + file);
            const authoring::BuildResult built =
                authoring::buildTune(std::string(text.begin(), text.end()), file);
            ASSERT_FALSE(built.refusal) << built.refusal.reason;
            image = built.image;
        } else if (!file.empty()) {
            image = readBytes(top + "/" + file);
        }
        auto model = std::make_unique<PlayModel>(image.data());
        got = renderWhole(
            *model, [](const PlayModel& m) { return m.phase() == PlayModel::Phase::Finished; });
    }
    EXPECT_EQ(got.frames, expected.frames);
    EXPECT_EQ(got.crc, expected.crc);
}

INSTANTIATE_TEST_SUITE_P(
    Plays, PacedReference,
    ::testing::Values(Case{"builtin", ""}, Case{"vector_90001", "fuzz/corpus/tune-90001.bin"},
                      Case{"vector_90002", "fuzz/corpus/tune-90002.bin"},
                      Case{"vector_90003", "fuzz/corpus/tune-90003.bin"},
                      Case{"vector_90004", "fuzz/corpus/tune-90004.bin"},
                      Case{"lanterns", "examples/lanterns.tune"},
                      Case{"harbour", "examples/harbour.tune"},
                      Case{"clockwork", "examples/clockwork.tune"},
                      Case{"restrikes_vgm", "tests/playback/paced/restrikes.vgm"},
                      Case{"restrikes_dro", "tests/playback/paced/restrikes.dro"}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
