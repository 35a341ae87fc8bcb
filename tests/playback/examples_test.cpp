// The example tunes in examples/: each builds, passes the structural check without a warning,
// plays to its repeat in the time a short example should take, and shows what its header
// comment says it shows.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "authoring/tune_authoring.h"
#include "playback/intake/tune_summary.h"
#include "playback/model/play_model.h"
#include "playback/timing/tune_timing.h"
#include "playback/view/pattern_grid.h"
#include "playback/view/play_view.h"
#include "player/tune_check.h"

namespace {

// A file that can't be opened gives an empty string, which the test's first assertion turns into a
// failure naming the file. Binary mode keeps the line ends as they are on disk.
std::string readSource(const std::string& name) {
    std::ifstream in(std::string(FMTUNE_EXAMPLES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The commands that the patterns' cells give, by their two hex digits.
std::set<std::string> patternCommands(const uint8_t* image) {
    std::set<std::string> commands;
    for (const auto& pattern : describeTune(image, "example").patterns) {
        for (const GridRow& row : pattern.second.rows) {
            for (const std::string& cell : row) {
                // The two command digits stand at columns 7 and 8, and ".." there means the cell
                // gives no command. A cell shorter than seven characters would make substr throw.
                if (cell.substr(7, 2) != "..") {
                    commands.insert(cell.substr(7, 2));
                }
            }
        }
    }
    return commands;
}

struct Heard {
    bool repeated = false;
    double seconds = 0;
    double rms = 0;
    std::set<uint8_t> instruments;  // every instrument a channel was seen holding
};

// Renders the tune block by block as fast as it can and gathers what the assertions need. The tick
// limit has to be set before the loop, which ends only when the model is finished; a tune stopped
// by the limit comes back with repeated false.
Heard playToTheRepeat(const uint8_t* image) {
    Heard heard;
    auto model = std::make_unique<PlayModel>(image);
    model->setTickLimit(tickLimit(model->player()));
    std::vector<float> block(2 * 512);
    double sum = 0;
    uint64_t frames = 0;
    while (model->phase() != PlayModel::Phase::Finished) {
        const size_t got = model->render(block.data(), 512);
        // The block is interleaved stereo and the last one may be short, so only the 2 * got
        // samples just rendered are summed; the rest are left from the block before.
        for (size_t i = 0; i < 2 * got; ++i) {
            sum += static_cast<double>(block[i]) * block[i];
        }
        frames += got;
        // Instruments are looked at once after each block, so one that is held for less than 512
        // frames can be missed.
        for (const uint8_t instrument : snapshotOf(*model).instruments) {
            heard.instruments.insert(instrument);
        }
    }
    heard.repeated = model->ending() == PlayModel::Ending::Repeated;
    heard.seconds = static_cast<double>(model->endFrame()) / PlayModel::frameRate;
    // Each frame has two samples, hence the 2.0: 100 frames at a constant 0.5 sum to 50, and 50 /
    // 200 has the root 0.5. With no frames the result is 0 instead of a division by zero.
    heard.rms = frames == 0 ? 0 : std::sqrt(sum / (2.0 * static_cast<double>(frames)));
    return heard;
}

class Example : public testing::TestWithParam<const char*> {};

TEST_P(Example, BuildsPlaysToItsRepeatAndShowsWhatItClaims) {
    const std::string source = readSource(GetParam());
    ASSERT_FALSE(source.empty()) << GetParam();
    const authoring::BuildResult built = authoring::buildTune(source, GetParam());
    ASSERT_FALSE(built.refusal) << built.refusal.reason;
    const TuneCheck check = checkTuneImage(built.image.data(), built.image.size());
    ASSERT_TRUE(check.accepted) << check.reason;
    // What check --strict asks: nothing asked for and missing, nothing written and unheard.
    EXPECT_EQ(check.warningCount, 0) << check.warnings[0].reason;
    // The message is evaluated only when the expectation fails, so warnings[0] is read only if
    // there is a warning.
    EXPECT_TRUE(built.warnings.empty()) << built.warnings[0].text;
    const uint8_t* image = built.image.data();

    const Heard heard = playToTheRepeat(image);
    EXPECT_TRUE(heard.repeated);
    EXPECT_GE(heard.seconds, 30.0);
    EXPECT_LE(heard.seconds, 60.0);
    EXPECT_GT(heard.rms, 0.005) << "it sounds";

    const TuneSummary summary = summarizeTune(image);
    std::set<std::string> fourOperator;
    std::set<std::string> drums;
    bool instrumentRiffHeard = false;
    for (const InstrumentSummary& instrument : summary.instruments) {
        // An instrument that no channel was seen holding is passed over, so a voice that is
        // defined but not played can't satisfy the expectations below.
        if (heard.instruments.count(instrument.number) == 0) {
            continue;
        }
        if (instrument.algorithm >= 2 && instrument.algorithm <= 6) {
            fourOperator.insert(instrument.name);
        }
        // The search is case-sensitive, and the expectation below asks for two exact names: "Kick
        // drum" counts, "Kick Drum" does not.
        if (instrument.name.find("drum") != std::string::npos) {
            drums.insert(instrument.name);
        }
        instrumentRiffHeard = instrumentRiffHeard || instrument.hasRiff;
    }
    EXPECT_FALSE(fourOperator.empty()) << "a four-operator voice that plays";
    EXPECT_TRUE(drums.count("Kick drum") == 1 && drums.count("Snare drum") == 1);
    EXPECT_TRUE(instrumentRiffHeard) << "an instrument with a riff that plays";

    const std::set<std::string> commands = patternCommands(image);
    EXPECT_FALSE(summary.riffs.empty());
    EXPECT_TRUE(commands.count("1B") + commands.count("1D") > 0) << "a channel riff started";
    EXPECT_TRUE(commands.count("01") + commands.count("02") > 0) << "a pitch slide";
    // Command 05 counts both here and as a volume slide below, so a tune that uses it needs
    // neither 03 nor 0A.
    EXPECT_TRUE(commands.count("03") + commands.count("05") > 0) << "a tone slide";
    EXPECT_TRUE(commands.count("0A") + commands.count("05") > 0) << "a volume slide";
}

INSTANTIATE_TEST_SUITE_P(Examples, Example,
                         testing::Values("lanterns.tune", "harbour.tune", "clockwork.tune"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             // GoogleTest allows only letters, digits and underscores in a
                             // parameter's name, so the name is cut at the dot: "lanterns.tune"
                             // becomes "lanterns".
                             std::string name = param.param;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
