// A note tried on the audition chip sounds exactly as the tune strikes it: the same player
// programming, its writes paced from the same frame, the same frames out of the synth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/tune_authoring.h"
#include "playback/model/audition_model.h"
#include "playback/model/play_model.h"
#include "playback/timing/write_pacing.h"

namespace {

// A tune whose only row strikes `cell` on channel 3 at its first tick, at 50 ticks a second.
std::vector<uint8_t> oneNoteTune(const std::string& cell) {
    const std::string source =
        "tune\n  speed 6\ninstrument 01 \"Bell\"\n  algorithm 0\n  feedback 3 0\n"
        "  op 1 ..S. 1 0 0 15 4 4 8 0\n  op 2 ..S. 3 0 20 15 4 4 8 0\n"
        "instrument 02 \"Pad\"\n  algorithm 4\n  op 1 ..S. 1 0 0 6 2 2 5 0\n"
        "  op 2 ..S. 1 0 28 6 2 4 5 0\n  op 3 ..S. 2 0 10 6 5 7 8 0\n  op 4 ..S. 1 0 30 6 6 8 8 0\n"
        "order 0\npattern 0\n00 | | | " +
        cell + "\n";
    const authoring::BuildResult built = authoring::buildTune(source, "one.tune");
    EXPECT_FALSE(built.refusal) << built.refusal.reason;
    return built.image;
}

struct Strike {
    const char* cell;
    uint8_t note;
    uint8_t instrument;
    uint8_t volume = AuditionModel::keepVolume;  // as the cell's volume command sets it
};

// Shown by its cell, so that the case reads the same in every build.
void PrintTo(const Strike& strike, std::ostream* out) {
    *out << strike.cell;
}

class AuditionStrikes : public ::testing::TestWithParam<Strike> {};

TEST_P(AuditionStrikes, SoundsAsTheTunesFirstRowStrikesIt) {
    const Strike strike = GetParam();
    const std::vector<uint8_t> image = oneNoteTune(strike.cell);
    ASSERT_FALSE(image.empty());
    // The tune's first tick is due at 44100 Hz sample 882; its first write is heard from there.
    const uint64_t tickFrame = pacing::tickStartFrame(1, 50);
    // Both up to the tick, then five ticks on, before the row's next line step.
    const size_t before = static_cast<size_t>(tickFrame);
    const size_t after = 5 * 995;
    auto tune = std::make_unique<PlayModel>(image.data());
    auto audition = std::make_unique<AuditionModel>(image.data());
    std::vector<float> played(2 * (before + after));
    std::vector<float> tried(2 * (before + after));
    tune->render(played.data(), before + after);
    audition->render(tried.data(), before);
    audition->strike(2, strike.note, strike.instrument, strike.volume);
    audition->render(tried.data() + 2 * before, after);
    bool sounded = false;
    for (size_t i = 2 * before; i < played.size(); ++i) {
        ASSERT_EQ(tried[i], played[i]) << "frame " << i / 2;
        sounded = sounded || tried[i] != 0.0f;
    }
    EXPECT_TRUE(sounded);
}

// A case is named by its cell's words, letters and digits only: "C-4 01 0C20" is C4_01_0C20.
std::string cellName(const ::testing::TestParamInfo<Strike>& info) {
    std::string name;
    std::istringstream words(info.param.cell);
    for (std::string word; words >> word;) {
        std::string kept;
        for (const char c : word) {
            if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
                kept += c;
            }
        }
        if (!kept.empty()) {
            name += (name.empty() ? "" : "_") + kept;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Notes, AuditionStrikes,
                         ::testing::Values(Strike{"C-4 01 ....", 0x3C, 1},
                                           Strike{"A-2 02 ....", 0x29, 2},
                                           Strike{"C-4 01 0C20", 0x3C, 1, 0x20}),
                         cellName);

float loudest(const std::vector<float>& frames) {
    float most = 0.0f;
    for (float sample : frames) {
        most = std::max(most, std::abs(sample));
    }
    return most;
}

TEST(AuditionModel, NewSlotsChangeTheNextNoteAndLeaveTheSoundingOne) {
    const std::vector<uint8_t> bell = oneNoteTune("C-4 01 ....");
    const std::string quieter =
        "tune\ninstrument 01 \"Bell\"\n  algorithm 0\n  feedback 3 0\n  volume 20\n"
        "  op 1 ..S. 1 0 0 15 4 4 8 0\n  op 2 ..S. 3 0 20 15 4 4 8 0\norder 0\npattern 0 rows 1\n";
    const std::vector<uint8_t> other = authoring::buildTune(quieter, "other.tune").image;
    ASSERT_FALSE(other.empty());
    AuditionModel audition(bell.data());
    std::vector<float> frames(2 * 4000);
    audition.render(frames.data(), 4000);
    audition.strike(0, 0x3C, 1);
    audition.render(frames.data(), 4000);
    const float first = loudest(frames);
    audition.useSlots(AuditionModel::slotsOf(other.data()));
    audition.render(frames.data(), 4000);
    EXPECT_GT(loudest(frames), 0.0f) << "the note struck before sounds on";
    // Channel 2 alone, struck with the new instrument 01.
    audition.setAudibleChannels(1u << 1);
    audition.strike(1, 0x3C, 1);
    audition.render(frames.data(), 4000);
    EXPECT_GT(first, 0.0f);
    EXPECT_GT(loudest(frames), 0.0f);
    EXPECT_LT(loudest(frames), first / 2) << "volume 20 of 64 is the quieter instrument";
}

}  // namespace
