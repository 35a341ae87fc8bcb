#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "host/native/resampler.h"
#include "synth/opl3_synth.h"
#include "tests/native/fmtune_process.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/test_tunes.h"
#include "tests/support/vgm_reader.h"

namespace {

using test_tune::encodeTune;

// A tune with several voices, slides and key-offs, at 18 ticks per second, where ticks fall on
// whole samples at both 44100 Hz and the synth's 49716 Hz (2450 and 2762 per tick).
test_tune::Tune busySlowTune() {
    using test_tune::Entry;
    test_tune::Tune tune;
    tune.slowTiming = true;
    tune.speed = 2;
    test_tune::Instrument sine = test_tunes::sineInstrument();
    test_tune::Instrument bell = sine;
    bell.number = 2;
    bell.operators[1] = {0x23, 0x10, 0xF4, 0x46, 0};  // a modulator at 3x, decaying
    bell.operators[0] = {0x01, 0x00, 0xF2, 0x36, 1};
    tune.instruments = {sine, bell};
    tune.orders = {0, 1};
    tune.patterns = {
        {0,
         {{0,
           {Entry{0, test_tune::note(1, 4), 1, -1, 0}, Entry{1, test_tune::note(8, 3), 2, -1, 0}}},
          {8, {Entry{0, -1, -1, 1, 3}}},  // pitch slide up
          {16, {Entry{1, test_tune::keyOff(), -1, -1, 0}}},
          {24, {Entry{2, test_tune::note(5, 5), 2, 10, 2}}},  // volume slide down
          {40, {Entry{0, test_tune::note(10, 4), -1, -1, 0}}}}},
        {1,
         {{0, {Entry{0, test_tune::note(3, 4), 1, 3, 20}}},  // tone slide
          {4, {Entry{0, test_tune::note(6, 4), -1, 3, 8}}},
          {32, {Entry{1, test_tune::note(12, 2), 2, 12, 40}}}}},
    };
    return tune;
}

std::vector<float> readWavAsFloat(const std::string& path, unsigned& rate) {
    const audio_analysis::WavFile wav = audio_analysis::readWav(path);
    rate = wav.sampleRate;
    std::vector<float> samples;
    for (const int16_t s : wav.samples) {
        samples.push_back(static_cast<float>(s) / 32768.0f);
    }
    return samples;
}

TEST(VgmExport, ReplayedIntoTheSynthItSoundsLikeTheRenderAt44100) {
    ScratchDirectory scratch;
    const std::vector<uint8_t> image = encodeTune(busySlowTune());
    writeFile(scratch.file("busy.tune"), image);
    ASSERT_EQ(
        runFmtune({"export", scratch.file("busy.tune"), "-o", scratch.file("busy.vgm")}).status, 0);
    ASSERT_EQ(
        runFmtune({"render", scratch.file("busy.tune"), "-o", scratch.file("busy.wav")}).status, 0);
    const VgmFile file = readVgm(readFile(scratch.file("busy.vgm")));
    ASSERT_EQ(file.error, "");

    // Replay: each write at the synth frame of its sample time, as a player at 49716 Hz would.
    auto synth = std::make_unique<Opl3Synth>();
    std::vector<float> replay;
    uint64_t frame = 0;
    auto generateUntil = [&](uint64_t end) {
        const size_t count = static_cast<size_t>(end - frame);
        const size_t at = replay.size();
        replay.resize(at + 2 * count);
        synth->generate(replay.data() + at, count);
        frame = end;
    };
    for (const VgmWrite& write : file.writes) {
        generateUntil((write.sample * Opl3Synth::sampleRate + 22050) / 44100);
        synth->write(write.reg, write.value);
    }
    generateUntil(uint64_t{file.totalSamples} * Opl3Synth::sampleRate / 44100);

    Resampler resampler;
    std::string error;
    ASSERT_TRUE(resampler.open(Opl3Synth::sampleRate, 44100, error)) << error;
    std::vector<float> replayed;
    ASSERT_TRUE(resampler.process(replay.data(), replay.size() / 2, replayed, error)) << error;

    unsigned rate = 0;
    const std::vector<float> rendered = readWavAsFloat(scratch.file("busy.wav"), rate);
    ASSERT_EQ(rate, 44100u);
    // The last stretch differs by right: the render silences the chip there and the filter sees
    // it coming.
    const size_t compared = 2 * (size_t{file.totalSamples} - 2048);
    ASSERT_GE(rendered.size(), compared);
    ASSERT_GE(replayed.size(), compared);
    const std::vector<float> renderedPart(rendered.begin(),
                                          rendered.begin() + static_cast<long>(compared));
    ASSERT_GT(audio_analysis::rms(renderedPart), 0.01) << "nothing to compare";
    double worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < compared; ++i) {
        const double difference = std::fabs(static_cast<double>(rendered[i]) - replayed[i]);
        if (difference > worst) {
            worst = difference;
            worstAt = i;
        }
    }
    // Within the 16-bit rounding of the file.
    EXPECT_LE(worst, 2.0 / 32768) << "at sample " << worstAt / 2;
}

}  // namespace
