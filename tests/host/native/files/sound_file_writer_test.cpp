// SoundFileWriter: the format a name asks for, and samples stored to the nearest 16-bit step.
#include "host/native/files/sound_file_writer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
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

// Samples are held and go to the file in large writes: written in chunks of every size, past
// several of those writes, the file still holds each sample once, in order.
TEST(SoundFileWriter, KeepsEverySampleInOrderAcrossItsWrites) {
    constexpr size_t frames = 700000;
    std::vector<float> samples(2 * frames);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(static_cast<int>(i % 65521) - 32760) / 32768.0f;
    }
    ScratchDirectory scratch;
    const std::string path = scratch.file("order.wav");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    SoundFileWriter writer;
    ASSERT_FALSE(writer.open(fd, SoundFileFormat::Wav, 49716));
    const size_t chunks[] = {1, 16384, 7, 131071, 131073, 262144, 3};
    for (size_t at = 0, k = 0; at < frames; ++k) {
        const size_t n = std::min(chunks[k % 7], frames - at);
        ASSERT_FALSE(writer.write(samples.data() + 2 * at, n));
        at += n;
    }
    ASSERT_FALSE(writer.close());
    ::close(fd);
    const audio_analysis::WavFile wav = audio_analysis::readWav(path);
    ASSERT_TRUE(wav.ok);
    ASSERT_EQ(wav.samples.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(wav.samples[i], static_cast<int16_t>(static_cast<int>(i % 65521) - 32760)) << i;
    }
}

// A file that cannot take the samples (here one over the process's file size limit) is refused,
// by the write that sends them on or at the latest by close: never a finished file that is not
// whole.
TEST(SoundFileWriter, RefusesSamplesTheFileCannotTakeEvenWhenHeld) {
    const struct {
        const char* what;
        size_t frames;
    } cases[] = {{"fewer than it holds", 40000}, {"more than it holds", 600000}};
    for (const auto& c : cases) {
        ScratchDirectory scratch;
        const std::string path = scratch.file("limited.wav");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        SoundFileWriter writer;
        ASSERT_FALSE(writer.open(fd, SoundFileFormat::Wav, 49716));
        rlimit before{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit limited = before;
        limited.rlim_cur = 64 * 1024;
        void (*const oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        const std::vector<float> samples(2 * c.frames, 0.25f);
        bool refused = false;
        for (size_t at = 0; at < c.frames && !refused; at += 10000) {
            refused = static_cast<bool>(writer.write(samples.data() + 2 * at, 10000));
        }
        const Refusal closed = writer.close();
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        ::close(fd);
        EXPECT_TRUE(refused || closed) << c.what;
        if (!refused) {
            EXPECT_NE(closed.reason.find("cannot write the sound file"), std::string::npos)
                << c.what << ": " << closed.reason;
        }
    }
}

}  // namespace
