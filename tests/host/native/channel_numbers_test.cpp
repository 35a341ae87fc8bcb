// One channel numbering everywhere: the channel clockwork's comments call 3 (its ticking
// arpeggio, the third cell of every pattern row) is the view's heading 3, the channel the keys 3
// and s 3 act on, the one --solo 3 leaves alone and the stem channel-3.
// A test of the whole tool, across its rooms (the source, the view, the key map, the render
// session and the command line), so it sits at host/native's top.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/file_intake.h"
#include "host/common/key_map.h"
#include "playback/model/play_model.h"
#include "playback/model/render_session.h"
#include "playback/view/play_view.h"
#include "tests/host/native/support/fmtune_process.h"
#include "tests/support/audio_analysis.h"

namespace {

const std::string clockwork = std::string(FMTUNE_SOURCE_DIR) + "/examples/clockwork.tune";

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TakenInput clockworkTune() {
    const std::string source = readText(clockwork);
    return takeInput(std::vector<uint8_t>(source.begin(), source.end()), "clockwork.tune");
}

// What the keys s 3 leave heard.
uint16_t soloThreeOfTheKeys() {
    KeyMap keys([] { return KeyMap::Clock::time_point{}; });
    keys.press('s');
    keys.press('3');
    return keys.settings().audible;
}

// The source's comment names channel 3, its third cells give one instrument, and the view heads
// that channel 3 once it plays; the key 3 mutes just what s 3 leaves heard.
TEST(ChannelNumbers, TheSourcesThirdCellIsTheViewsChannelThree) {
    ASSERT_NE(readText(clockwork).find("3 ticking arpeggio"), std::string::npos);
    const TakenInput tune = clockworkTune();
    ASSERT_FALSE(tune.refusal) << tune.refusal.reason;
    const TuneDisplay display = describeTune(tune.image.data(), tune.name);
    std::set<std::string> instruments;
    for (const auto& [number, pattern] : display.patterns) {
        for (const GridRow& row : pattern.rows) {
            instruments.insert(row[2].substr(4, 2));
        }
    }
    EXPECT_EQ(instruments, (std::set<std::string>{"06", ".."}));
    ASSERT_EQ(display.instrumentNames.at(6), "Ticking pluck");

    PlayModel model(tune.image.data());
    std::vector<float> block(2 * 4096);
    while (model.frame() < 4 * PlayModel::frameRate) {
        model.render(block.data(), 4096);
    }
    const PlaySnapshot play = snapshotOf(model);
    ASSERT_EQ(play.instruments[2], 6);
    const std::vector<ViewLine> lines = layoutView(display, play, ViewSettings{}, 200, 30);
    EXPECT_NE(lines[3].text.find("|3 06 Ticking pluck"), std::string::npos) << lines[3].text;
    KeyMap keys([] { return KeyMap::Clock::time_point{}; });
    keys.press('3');
    EXPECT_EQ(keys.settings().audible, allPlayerChannels & ~soloThreeOfTheKeys());
    EXPECT_EQ(soloThreeOfTheKeys(), 1u << 2);
}

// --solo 3 and the stem channel-3 are that channel alone, as the keys hear it; the comments
// leave channel 5 out, and --solo 5 has nothing to play.
TEST(ChannelNumbers, SoloThreeIsTheThirdStemAndWhatTheKeysHear) {
    const TakenInput tune = clockworkTune();
    ASSERT_FALSE(tune.refusal) << tune.refusal.reason;
    ScratchDirectory scratch;
    ASSERT_EQ(runFmtune({"render", clockwork, "--rate", "49716", "--solo", "3", "-o",
                         scratch.file("solo.wav"), "--stems", scratch.file("stems")})
                  .status,
              0);
    EXPECT_EQ(filesIn(scratch.file("stems")), std::vector<std::string>{"channel-3.wav"});
    const audio_analysis::WavFile solo = audio_analysis::readWav(scratch.file("solo.wav"));
    const audio_analysis::WavFile stem =
        audio_analysis::readWav(scratch.file("stems") + "/channel-3.wav");
    ASSERT_TRUE(solo.ok && stem.ok);
    EXPECT_EQ(solo.samples, stem.samples);
    RenderOptions heard;
    heard.audible = soloThreeOfTheKeys();
    RenderSession session(tune.image.data(), heard);
    std::vector<float> block(2 * 4096);
    size_t at = 0;
    size_t differing = 0;
    double energy = 0;
    while (!session.finished()) {
        const size_t frames = session.render(block.data(), 4096);
        for (size_t i = 0; i < 2 * frames && at < solo.samples.size(); ++i, ++at) {
            differing += std::fabs(block[i] * 32768.0f - solo.samples[at]) > 1.0f ? 1 : 0;
            energy += static_cast<double>(block[i]) * block[i];
        }
    }
    EXPECT_EQ(at, solo.samples.size());
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(std::sqrt(energy / static_cast<double>(at)), 0.005) << "channel 3 plays";

    ASSERT_EQ(runFmtune({"render", clockwork, "--rate", "49716", "--solo", "5", "-o",
                         scratch.file("five.wav")})
                  .status,
              0);
    const audio_analysis::WavFile five = audio_analysis::readWav(scratch.file("five.wav"));
    ASSERT_TRUE(five.ok);
    EXPECT_EQ(audio_analysis::endingOf(five.samples, 2, five.samples.size()).peak, 0);
}

}  // namespace
