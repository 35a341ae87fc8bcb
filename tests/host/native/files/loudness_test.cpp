// Loudness as music tools measure it: what info says, render --normalize and --gain, and the
// ReplayGain a FLAC file carries, each held against a measurement of the files themselves.
#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/native/files/loudness_meter.h"
#include "tests/host/native/support/fmtune_process.h"
#include "tests/support/test_tunes.h"

namespace {

// What a file on disk measures, with its samples interleaved left and right. The levels mean
// something only when ok is true, so callers assert that first.
struct Measured {
    bool ok = false;
    double lufs = 0;
    double peakDb = 0;
    std::vector<float> samples;
    std::string comments;  // the file's REPLAYGAIN tags as libsndfile cannot read them: raw
};

Measured measureFile(const std::string& path) {
    Measured measured;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr || info.channels != 2) {
        return measured;
    }
    measured.samples.resize(static_cast<size_t>(info.frames) * 2);
    // libsndfile counts frames here, not single samples, so a file that ends before the length in
    // its header leaves ok false.
    measured.ok = sf_readf_float(file, measured.samples.data(), info.frames) == info.frames;
    sf_close(file);
    LoudnessMeter meter(static_cast<uint32_t>(info.samplerate));
    // The meter is given frames too: half the number of stored samples.
    meter.add(measured.samples.data(), measured.samples.size() / 2);
    measured.lufs = meter.integrated();
    measured.peakDb = meter.truePeakDb();
    return measured;
}

// "KEY=value" of a FLAC file's comment block, found in its bytes.
std::string flacComment(const std::string& path, const std::string& key) {
    // Only the first 4096 bytes are searched, so a comment block that lies further in counts as
    // missing and gives an empty string.
    const std::vector<uint8_t> bytes = readFile(path);
    const std::string text(bytes.begin(),
                           bytes.begin() + static_cast<long>(std::min<size_t>(bytes.size(), 4096)));
    const size_t at = text.find(key + "=");
    // The length sits in the four bytes before the key, so a match nearer the start than that
    // cannot be a comment.
    if (at == std::string::npos || at < 4) {
        return "";
    }
    // Each comment is preceded by its length, four bytes little-endian.
    const size_t length = bytes[at - 4] | bytes[at - 3] << 8 | bytes[at - 2] << 16;
    // The length covers key, equals sign and value: "REPLAYGAIN_TRACK_GAIN=7.00 dB" has 29 bytes,
    // and 29 - 21 - 1 leaves the 7 of the value.
    return text.substr(at + key.size() + 1, length - key.size() - 1);
}

// Reads the number after the 9 characters of "loudness:"; atof skips blanks before it and stops at
// the unit. Without the label the result is NAN, which fails any EXPECT_NEAR instead of passing as
// a level of 0.
double infoLoudness(const std::string& out) {
    const size_t at = out.find("loudness:");
    return at == std::string::npos ? NAN : std::atof(out.c_str() + at + 9);
}

TEST(Loudness, InfoSaysWhatTheRenderMeasures) {
    ScratchDirectory scratch;
    const std::string tune = scratch.file("note.bin");
    writeFile(tune, test_tune::encodeTune(test_tunes::singleNoteTune(10, 4, 2)));
    const ProcessResult info = runFmtune({"info", tune});
    ASSERT_EQ(info.status, 0) << info.err;
    ASSERT_EQ(runFmtune({"render", tune, "--rate", "49716", "-o", scratch.file("once.wav")}).status,
              0);
    const Measured render = measureFile(scratch.file("once.wav"));
    ASSERT_TRUE(render.ok);
    // Rules out a nearly silent render, for which agreement between the two figures would prove
    // little.
    ASSERT_GT(render.lufs, -40.0);
    // A figure rounded to one decimal can be 0.05 off; the rest is slack for floating point.
    EXPECT_NEAR(infoLoudness(info.out), render.lufs, 0.051) << info.out;
    char peak[32];
    // The peak is compared as text, so it must be formatted just as info prints it: -9.96 has to
    // appear as -10.0.
    std::snprintf(peak, sizeof peak, "true peak %.1f dBTP", render.peakDb);
    EXPECT_NE(info.out.find(peak), std::string::npos) << info.out;
}

// The built-in tune's first 40 s are near -25 LUFS with a true peak near -10 dBTP: brought to -16
// they are loudness-bound; brought to -8 the true peak holds them back at -1 dBTP.
TEST(Loudness, NormalizeMeetsTheTargetOrStopsAtTheTruePeakCeiling) {
    ScratchDirectory scratch;
    ASSERT_EQ(
        runFmtune({"render", "--length", "40", "--normalize", "-o", scratch.file("default.wav")})
            .status,
        0);
    const Measured standard = measureFile(scratch.file("default.wav"));
    ASSERT_TRUE(standard.ok);
    EXPECT_NEAR(standard.lufs, -16.0, 0.1);
    EXPECT_LE(standard.peakDb, -1.0 + 0.05);

    ASSERT_EQ(
        runFmtune({"render", "--length", "40", "--normalize=-8", "-o", scratch.file("loud.wav")})
            .status,
        0);
    const Measured loud = measureFile(scratch.file("loud.wav"));
    ASSERT_TRUE(loud.ok);
    EXPECT_NEAR(loud.peakDb, -1.0, 0.05);
    // From about -25 LUFS the target needs 17 dB, but a peak near -10 dBTP leaves room for only 9,
    // so the result stays near -16. Being well short of -8 shows that the ceiling decided the
    // gain.
    EXPECT_LT(loud.lufs, -8.5);
}

// A gain of -6.0206 dB is a factor of 10^(-6.0206 / 20) = 0.5, so each sample can be checked
// against half of its plain counterpart.
TEST(Loudness, GainScalesEverySample) {
    ScratchDirectory scratch;
    ASSERT_EQ(runFmtune({"render", "--length", "20", "-o", scratch.file("plain.wav")}).status, 0);
    ASSERT_EQ(
        runFmtune({"render", "--length", "20", "--gain", "-6.0206", "-o", scratch.file("half.wav")})
            .status,
        0);
    const Measured plain = measureFile(scratch.file("plain.wav"));
    const Measured half = measureFile(scratch.file("half.wav"));
    ASSERT_TRUE(plain.ok && half.ok);
    // The loop below uses one index for both files, so their sizes must agree first.
    ASSERT_EQ(plain.samples.size(), half.samples.size());
    double worst = 0;
    for (size_t i = 0; i < plain.samples.size(); ++i) {
        worst = std::max(worst, std::fabs(0.5 * plain.samples[i] - half.samples[i]));
    }
    // Each file is rounded to 16 bits on its own.
    EXPECT_LE(worst, 1.01 / 32768);
    EXPECT_NEAR(half.lufs, plain.lufs - 6.0206, 0.01);
}

TEST(Loudness, FlacCarriesTheReplayGainOfWhatItHolds) {
    ScratchDirectory scratch;
    const std::string flac = scratch.file("tune.flac");
    ASSERT_EQ(runFmtune({"render", "--length", "30", "-o", flac}).status, 0);
    const Measured file = measureFile(flac);
    ASSERT_TRUE(file.ok) << "the rewritten file must still decode";
    const std::string gain = flacComment(flac, "REPLAYGAIN_TRACK_GAIN");
    const std::string peak = flacComment(flac, "REPLAYGAIN_TRACK_PEAK");
    // A missing tag comes back empty, and taking the last three characters of an empty string
    // below would throw, so the test must stop here.
    ASSERT_NE(gain, "");
    ASSERT_NE(peak, "");
    EXPECT_EQ(gain.substr(gain.size() - 3), " dB");
    // ReplayGain 2.0 brings a track to -18 LUFS.
    EXPECT_NEAR(std::atof(gain.c_str()), -18.0 - file.lufs, 0.011);
    // The peak tag is a linear amplitude, so it is turned into decibels before the comparison: 0.5
    // would be about -6.02 dB.
    EXPECT_NEAR(20 * std::log10(std::atof(peak.c_str())), file.peakDb, 0.01);
}

TEST(Loudness, BadValuesAreUsageErrors) {
    ScratchDirectory scratch;
    const std::string out = scratch.file("x.wav");
    // The loop takes its element type from the first entry, which is why only that one spells it
    // out. The last entry pairs two options that are refused together.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{"--gain", "61"},
                                                  {"--gain", "loud"},
                                                  {"--normalize=1"},
                                                  {"--normalize=x"},
                                                  {"--gain", "3", "--normalize"}}) {
        std::vector<std::string> args{"render", "-o", out};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProcessResult result = runFmtune(args);
        EXPECT_EQ(result.status, 2) << extra[0];
        // Neither the output nor a temporary file may exist after a usage error.
        EXPECT_TRUE(filesIn(scratch.path()).empty());
    }
}

}  // namespace
