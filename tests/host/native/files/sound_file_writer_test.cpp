// SoundFileWriter: the format a name asks for, and samples stored to the nearest 16-bit step.
#include "host/native/files/sound_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/host/native/support/fmtune_process.h"
#include "tests/support/audio_analysis.h"

namespace {

TEST(SoundFileFormat, ComesFromTheExtensionInAnyCase) {
    const struct {
        const char* path;
        SoundFileFormat format;
    } cases[] = {
        {"tune.wav", SoundFileFormat::Wav},     {"a/b.c/TUNE.WAV", SoundFileFormat::Wav},
        {"tune.flac", SoundFileFormat::Flac},   {"tune.Flac", SoundFileFormat::Flac},
        {"tune.mp3", SoundFileFormat::Unknown}, {"tune", SoundFileFormat::Unknown},
        {"wav", SoundFileFormat::Unknown},      {"dir.wav/tune", SoundFileFormat::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(soundFileFormatOf(c.path), c.format) << c.path;
    }
}

// Each sample to the nearest 16-bit step, in both directions and around zero, halves to even,
// and clipped beyond full scale, infinities too; over several vectors' worth and a few past them.
// Rounding down instead puts every file half a step low and a sum of files (stems) up to a step
// per file away from their mix.
TEST(SoundFileWriter, RoundsEachSampleToTheNearestStepAndClips) {
    const struct {
        float steps;  // the sample in steps of 1/32768
        int16_t stored;
    } cases[] = {
        {0.0f, 0},           {-0.0001f, 0},       {-0.2f, 0},        {0.49f, 0},
        {0.51f, 1},          {-0.51f, -1},        {1.49f, 1},        {-1.49f, -1},
        {100.3f, 100},       {-100.3f, -100},     {32766.6f, 32767}, {40000.0f, 32767},
        {-32768.0f, -32768}, {-50000.0f, -32768}, {NAN, 0},          {0.0f, 0},
        {0.5f, 0},           {1.5f, 2},           {2.5f, 2},         {-2.5f, -2},
        {32767.5f, 32767},   {-32768.5f, -32768}, {INFINITY, 32767}, {-INFINITY, -32768},
        {7.0f, 7},           {-7.5f, -8},
    };
    std::vector<float> samples;
    for (const auto& c : cases) {
        samples.push_back(c.steps / 32768.0f);
    }
    ScratchDirectory scratch;
    const std::string path = scratch.file("steps.wav");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    SoundFileWriter writer;
    ASSERT_FALSE(writer.open(fd, SoundFileFormat::Wav, 44100));
    ASSERT_FALSE(writer.write(samples.data(), samples.size() / 2));
    ASSERT_FALSE(writer.close());
    ::close(fd);
    const audio_analysis::WavFile wav = audio_analysis::readWav(path);
    ASSERT_TRUE(wav.ok);
    ASSERT_EQ(wav.samples.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(wav.samples[i], cases[i].stored) << cases[i].steps << " steps";
    }
}

}  // namespace
