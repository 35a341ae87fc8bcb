#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include "host/native/files/resampler.h"
#include "playback/model/play_model.h"
#include "playback/timing/write_pacing.h"
#include "synth/opl3_synth.h"
#include "tests/host/native/support/fmtune_process.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/paced_replay.h"
#include "tests/support/test_tunes.h"
#include "tests/support/vgm_reader.h"
#include "tune/builtin_tune.h"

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
    writeFile(scratch.file("busy.bin"), image);
    ASSERT_EQ(
        runFmtune({"export", scratch.file("busy.bin"), "-o", scratch.file("busy.vgm")}).status, 0);
    ASSERT_EQ(
        runFmtune({"render", scratch.file("busy.bin"), "-o", scratch.file("busy.wav")}).status, 0);
    const VgmFile file = readVgm(readFile(scratch.file("busy.vgm")));
    ASSERT_EQ(file.error, "");

    // Replay: each write from the first synth frame not before its sample time, as a chip fed
    // the log at 49716 Hz would take it.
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
        generateUntil((write.sample * Opl3Synth::sampleRate + 44099) / 44100);
        synth->write(write.reg, write.value);
    }
    generateUntil((uint64_t{file.totalSamples} * Opl3Synth::sampleRate + 44099) / 44100);

    Resampler resampler;
    ASSERT_FALSE(resampler.open(Opl3Synth::sampleRate, 44100));
    std::vector<float> replayed;
    ASSERT_FALSE(resampler.process(replay.data(), replay.size() / 2, replayed));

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

// The play model's own answer to where a render starts and ends: the tick due at the start, and
// the tick on which the last loop's repeat ended the play.
struct PlayTicks {
    uint64_t first = 1;
    uint64_t end = 0;
};
PlayTicks renderTicks(const std::vector<uint8_t>& image, uint32_t loops, int start) {
    PlayModel model(image.data());
    model.setRepeatsToEnd(loops);
    PlayTicks ticks;
    if (start >= 0) {
        EXPECT_TRUE(model.skipTo(static_cast<uint8_t>(start)));
        ticks.first = model.ticks() + 1;
    }
    std::vector<float> block(2 * 4096);
    while (model.phase() == PlayModel::Phase::Playing) {
        model.render(block.data(), 4096);
    }
    EXPECT_EQ(model.ending(), PlayModel::Ending::Repeated);
    ticks.end = model.ticks();
    return ticks;
}

std::vector<std::string> withOptions(std::vector<std::string> args, uint32_t loops, int start) {
    args.insert(args.end(), {"--loops", std::to_string(loops)});
    if (start >= 0) {
        args.insert(args.end(), {"--start", std::to_string(start)});
    }
    return args;
}

// The exported log, rendered at the synth's rate, must give the very samples of the tune's render
// over the whole play, at any tick rate: same writes, same frames, every write at a sample of its
// own. Going round the log's loop must carry on exactly as the tune does, which holds only if
// the loop point sits one pass before the end.
TEST(VgmExportLoops, RenderedAtTheSynthRateTheLogIsTheTunesRender) {
    const struct {
        const char* name;
        std::vector<uint8_t> image;
        uint32_t exportLoops;
        uint32_t logLoops;  // render LOG --loops: 1 plays it once through
        uint32_t tuneLoops;
    } cases[] = {
        {"busy", encodeTune(busySlowTune()), 1, 1, 1},
        {"busy", encodeTune(busySlowTune()), 2, 1, 2},
        {"busy", encodeTune(busySlowTune()), 2, 2, 3},
        {"busy", encodeTune(busySlowTune()), 3, 3, 5},
        {"built-in", std::vector<uint8_t>(builtinTuneImage, builtinTuneImage + builtinTuneSize), 1,
         1, 1},
    };
    ScratchDirectory scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": export --loops " + std::to_string(c.exportLoops) +
                     ", log --loops " + std::to_string(c.logLoops));
        const std::string tune = scratch.file("tune.bin");
        writeFile(tune, c.image);
        const std::string vgm = scratch.file("tune.vgm");
        ASSERT_EQ(runFmtune(withOptions({"export", tune, "-o", vgm}, c.exportLoops, -1)).status, 0);
        ASSERT_EQ(runFmtune({"render", vgm, "-o", scratch.file("log.wav"), "--rate", "49716",
                             "--loops", std::to_string(c.logLoops)})
                      .status,
                  0);
        ASSERT_EQ(runFmtune({"render", tune, "-o", scratch.file("tune.wav"), "--rate", "49716",
                             "--loops", std::to_string(c.tuneLoops)})
                      .status,
                  0);
        const audio_analysis::WavFile log = audio_analysis::readWav(scratch.file("log.wav"));
        const audio_analysis::WavFile rendered = audio_analysis::readWav(scratch.file("tune.wav"));
        ASSERT_TRUE(log.ok && rendered.ok);
        // The log stops where the tune's play stops, at the last repeat's due sample; the render
        // goes on into its release.
        const PlayModel model(c.image.data());
        const auto tickRate = static_cast<uint32_t>(model.player().tickRate());
        const uint64_t endTick = renderTicks(c.image, c.tuneLoops, -1).end;
        EXPECT_EQ(log.samples.size() / 2,
                  pacing::frameOfSample(pacing::tickDueSample(endTick, tickRate)));
        ASSERT_LE(log.samples.size(), rendered.samples.size());
        size_t differing = 0;
        size_t first = 0;
        for (size_t i = 0; i < log.samples.size(); ++i) {
            if (log.samples[i] != rendered.samples[i] && differing++ == 0) {
                first = i / 2;
            }
        }
        EXPECT_EQ(differing, 0u) << "first at frame " << first;
    }
}

struct TracedWrite {
    uint64_t frame;
    uint16_t reg;
    uint8_t value;
    bool operator==(const TracedWrite& other) const {
        return frame == other.frame && reg == other.reg && value == other.value;
    }
};

std::vector<TracedWrite> logTrace(const std::string& vgm) {
    const ProcessResult trace = runFmtune({"trace", vgm});
    EXPECT_EQ(trace.status, 0) << trace.err;
    std::vector<TracedWrite> writes;
    std::istringstream lines(trace.out);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned long long frame = 0;
        unsigned reg = 0;
        unsigned value = 0;
        if (std::sscanf(line.c_str(), "%llu %x %x", &frame, &reg, &value) == 3) {
            writes.push_back({frame, static_cast<uint16_t>(reg), static_cast<uint8_t>(value)});
        }
    }
    return writes;
}

// A log that starts mid-play: the register state, then every write the tune's render makes from
// its start to its end, in order, each at a sample of its own: the state from sample 0, the
// play's ticks due from there as if the start tick were tick 0. The synth in render --start has
// played its envelopes through the silent part, while the log's chip starts them at power-on, so
// the sound cannot match sample for sample; what must match is each write and its frame.
TEST(VgmExportLoops, AStartedLogHoldsTheRendersWritesFromItsStart) {
    const struct {
        const char* name;
        std::vector<uint8_t> image;
        uint32_t loops;
        int start;
    } cases[] = {
        {"busy, 18 per second", encodeTune(busySlowTune()), 2, 1},
        {"busy, from 0", encodeTune(busySlowTune()), 1, 0},
        {"built-in, 52 per second",
         std::vector<uint8_t>(builtinTuneImage, builtinTuneImage + builtinTuneSize), 2, 2},
    };
    ScratchDirectory scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tune = scratch.file("tune.bin");
        const std::string vgm = scratch.file("tune.vgm");
        writeFile(tune, c.image);
        const ProcessResult exported =
            runFmtune(withOptions({"export", tune, "-o", vgm}, c.loops, c.start));
        ASSERT_EQ(exported.status, 0) << exported.err;
        const PlayTicks ticks = renderTicks(c.image, c.loops, c.start);
        ASSERT_GT(ticks.first, 0u);
        const std::vector<test_tunes::Write> played =
            test_tunes::traceWrites(c.image, static_cast<uint32_t>(ticks.end - 1));
        constexpr size_t stateWrites = 432;
        std::vector<test_tunes::Write> expected(stateWrites, test_tunes::Write{0, 0, 0});
        for (const test_tunes::Write& w : played) {
            if (w.tick >= ticks.first) {
                expected.push_back({static_cast<uint32_t>(w.tick - ticks.first), w.reg, w.value});
            }
        }
        const PlayModel model(c.image.data());
        const auto tickRate = static_cast<uint32_t>(model.player().tickRate());
        const std::vector<uint64_t> frames = paced_replay::pacedFrames(expected, tickRate);
        const std::vector<TracedWrite> log = logTrace(vgm);
        ASSERT_EQ(log.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(log[i].frame, frames[i]) << "write " << i;
            if (i >= stateWrites) {
                ASSERT_EQ(log[i].reg, expected[i].reg) << "write " << i;
                ASSERT_EQ(log[i].value, expected[i].value) << "write " << i;
            }
        }
    }
}

TEST(VgmExportLoops, RefusesBadCountsAndAStartTheTuneNeverReaches) {
    ScratchDirectory scratch;
    const std::string tune = scratch.file("busy.bin");
    writeFile(tune, encodeTune(busySlowTune()));
    const std::string vgm = scratch.file("out.vgm");
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--loops", "0"}, {"--loops", "x"}, {"--start", "255"}}) {
        std::vector<std::string> args{"export", tune, "-o", vgm};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProcessResult result = runFmtune(args);
        EXPECT_EQ(result.status, 2) << extra[0] << " " << extra[1];
    }
    const ProcessResult unreached = runFmtune({"export", tune, "-o", vgm, "--start", "9"});
    EXPECT_EQ(unreached.status, 1);
    EXPECT_NE(unreached.err.find("order position 9 is not reached"), std::string::npos)
        << unreached.err;
    EXPECT_TRUE(readFile(vgm).empty()) << "no file for a failed export";
}

// The busy tune goes back to position 0: one pass started at position 1 has no earlier pass
// holding the loop's start, and says so rather than looping to the wrong place.
TEST(VgmExportLoops, OnePassStartedPastItsLoopPointHasNoLoopAndSaysSo) {
    ScratchDirectory scratch;
    const std::string tune = scratch.file("busy.bin");
    writeFile(tune, encodeTune(busySlowTune()));
    const std::string vgm = scratch.file("out.vgm");
    const ProcessResult result = runFmtune({"export", tune, "-o", vgm, "--start", "1"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("goes back to order position 0, before the start"), std::string::npos)
        << result.err;
    const VgmFile file = readVgm(readFile(vgm));
    ASSERT_EQ(file.error, "");
    EXPECT_FALSE(file.hasLoop);
    EXPECT_GT(file.totalSamples, 0u);
}

// The GD3 tag carries the tune's own title and author, read from its description's two lines.
TEST(VgmExportTags, CarryTheTunesTitleAndAuthor) {
    ScratchDirectory scratch;
    test_tune::Tune tune = busySlowTune();
    tune.description = "Lanterns\nA. Writer";
    writeFile(scratch.file("credited.bin"), encodeTune(tune));
    ASSERT_EQ(
        runFmtune({"export", scratch.file("credited.bin"), "-o", scratch.file("c.vgm")}).status, 0);
    const ProcessResult info = runFmtune({"info", scratch.file("c.vgm")});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("title:        Lanterns\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("author:       A. Writer\n"), std::string::npos) << info.out;
}

}  // namespace
