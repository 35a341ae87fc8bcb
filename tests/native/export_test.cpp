#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "host/native/resampler.h"
#include "host/native/vgm_export.h"
#include "host/native/vgm_log.h"
#include "synth/opl3_synth.h"
#include "tests/native/fmtune_process.h"
#include "tests/native/test_tunes.h"
#include "tests/native/vgm_reader.h"
#include "tests/support/audio_analysis.h"
#include "tune/builtin_tune.h"

namespace {

using test_tune::encodeTune;

std::vector<uint8_t> builtinImage() {
    return std::vector<uint8_t>(builtinTuneImage, builtinTuneImage + builtinTuneSize);
}

TEST(VgmLog, WaitsUseTheShortestCommands) {
    const struct {
        uint64_t samples;
        std::vector<uint8_t> commands;
    } cases[] = {
        {0, {}},
        {1, {0x70}},
        {16, {0x7F}},
        {17, {0x61, 0x11, 0x00}},
        {735, {0x62}},
        {882, {0x63}},
        {848, {0x61, 0x50, 0x03}},
        {65535, {0x61, 0xFF, 0xFF}},
        {65536, {0x61, 0xFF, 0xFF, 0x70}},
        {65535 + 882, {0x61, 0xFF, 0xFF, 0x63}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        vgm::Log log;
        log.wait(c.samples);
        const std::vector<uint8_t> file = log.finish({});
        const std::vector<uint8_t> data(
            file.begin() + vgm::headerSize,
            file.begin() + vgm::headerSize + static_cast<long>(c.commands.size()));
        EXPECT_EQ(data, c.commands);
        EXPECT_EQ(file[vgm::headerSize + c.commands.size()], vgm::endOfData);
        const VgmFile parsed = readVgm(file);
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.totalSamples, c.samples);
        EXPECT_EQ(parsed.sumOfWaits, c.samples);
    }
}

// The log holds exactly the writes the player makes, load's at sample 0 and tick k's at
// floor(k x 44100 / 52), up to the tick of the repeat; it loops back to the first tick.
TEST(VgmExport, HoldsThePlayersWritesAtTheirTicksUntilTheRepeat) {
    const std::vector<uint8_t> image = builtinImage();
    const uint32_t repeatTick = test_tunes::ticksUntilRepeat(image);
    const std::vector<test_tunes::Write> expected = test_tunes::traceWrites(image, repeatTick - 1);

    vgm::Tags tags;
    tags.title = "built-in tune";
    const VgmExport result = exportVgm(image.data(), tags);
    EXPECT_TRUE(result.length.repeated);
    EXPECT_EQ(result.length.ticks, repeatTick);

    const VgmFile file = readVgm(result.file);
    ASSERT_EQ(file.error, "");
    EXPECT_GE(file.version, 0x151u);
    EXPECT_EQ(file.eofOffset, result.file.size() - 4);
    EXPECT_EQ(file.ymf262Clock, 14318180u);
    EXPECT_EQ(file.totalSamples, file.sumOfWaits);
    EXPECT_EQ(file.totalSamples, uint64_t{repeatTick} * 44100 / 52);
    ASSERT_TRUE(file.hasLoop);
    EXPECT_EQ(file.loopSample, 44100u / 52);
    EXPECT_EQ(file.loopSamples, file.totalSamples - 44100u / 52);
    EXPECT_EQ(file.tags.size(), 11u);
    EXPECT_EQ(file.tags[0], "built-in tune");

    ASSERT_EQ(file.writes.size(), expected.size());
    size_t firstTickWrite = 0;
    while (expected[firstTickWrite].tick == 0) {
        ++firstTickWrite;
    }
    EXPECT_EQ(firstTickWrite, 433u) << "load makes the writes of reset";
    EXPECT_EQ(file.loopWriteIndex, firstTickWrite);
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(file.writes[i].reg, expected[i].reg) << "write " << i;
        ASSERT_EQ(file.writes[i].value, expected[i].value) << "write " << i;
        ASSERT_EQ(file.writes[i].sample, uint64_t{expected[i].tick} * 44100 / 52) << "write " << i;
    }
}

TEST(VgmExport, ATuneThatNeverRepeatsEndsSilencedAtTheLimitWithoutLoop) {
    const std::vector<uint8_t> image = encodeTune(test_tunes::neverRepeatingTune());
    const VgmExport result = exportVgm(image.data(), {});
    EXPECT_FALSE(result.length.repeated);
    EXPECT_EQ(result.length.ticks, 3600u * 18u);
    const VgmFile file = readVgm(result.file);
    ASSERT_EQ(file.error, "");
    EXPECT_FALSE(file.hasLoop);
    EXPECT_EQ(file.totalSamples, 3600u * 44100u);
    // The final reset: its sweep, then OPL3 mode as its last write, at the end of the log.
    ASSERT_GE(file.writes.size(), 433u);
    const VgmWrite& last = file.writes.back();
    EXPECT_EQ(last.reg, 0x105);
    EXPECT_EQ(last.value, 0x01);
    EXPECT_EQ(last.sample, file.totalSamples);
    EXPECT_EQ(file.writes[file.writes.size() - 433].reg, 0x020);
}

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
