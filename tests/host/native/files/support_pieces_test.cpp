/*
 * Tests three separate pieces of the host: a file that replaces its target on commit, the writer
 * that turns float samples into a sound file, and key input from a descriptor. The file tests work
 * in a ScratchDirectory of their own and look at the directory itself, so a leftover file fails
 * them as surely as wrong bytes do. The sample test goes the whole way from floats through an open
 * descriptor to a WAV read back from disk. The key test uses a pipe in place of a terminal, with
 * no process started.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/native/files/output_file.h"
#include "host/native/files/sound_file_writer.h"
#include "host/native/terminal/key_input.h"
#include "tests/host/native/support/fmtune_process.h"
#include "tests/support/audio_analysis.h"

namespace {

TEST(OutputFile, AppearsOnlyOnCommitAndReplacesTheOldFile) {
    ScratchDirectory scratch;
    const std::string target = scratch.file("out.bin");
    writeFile(target, {1, 2, 3});
    {
        // The inner scope ends the object's life before the last checks, so they also cover what
        // its destructor leaves behind.
        OutputFile file(target);
        ASSERT_FALSE(file.create());
        const uint8_t bytes[] = {9, 8};
        ASSERT_FALSE(file.write(bytes, sizeof bytes));
        EXPECT_EQ(readFile(target), (std::vector<uint8_t>{1, 2, 3})) << "changed before commit";
        // The old target plus one more file: uncommitted bytes sit beside the target, and the
        // listing after commit must be back to a single name.
        EXPECT_EQ(filesIn(scratch.path()).size(), 2u);
        ASSERT_FALSE(file.commit());
    }
    EXPECT_EQ(readFile(target), (std::vector<uint8_t>{9, 8}));
    EXPECT_EQ(filesIn(scratch.path()), std::vector<std::string>{"out.bin"});
}

TEST(OutputFile, LeavesNothingWithoutCommit) {
    ScratchDirectory scratch;
    {
        // The scope closes with no commit, which leaves the cleanup to the destructor.
        OutputFile file(scratch.file("out.bin"));
        ASSERT_FALSE(file.create());
        const uint8_t byte = 1;
        ASSERT_FALSE(file.write(&byte, 1));
    }
    EXPECT_TRUE(filesIn(scratch.path()).empty());
}

TEST(OutputFile, NamesTheFileWhenItCannotBeCreated) {
    OutputFile file("no-such-directory/out.wav");
    const Refusal refusal = file.create();
    // rfind with position 0 matches at the start only, so this is a prefix test; the text after it
    // may vary with the system's error.
    EXPECT_EQ(refusal.reason.rfind("no-such-directory/out.wav: cannot create: ", 0), 0u)
        << refusal.reason;
}

TEST(SoundFileFormat, ComesFromTheExtensionInAnyCase) {
    // The last two cases fix what counts as an extension: "wav" has no dot before it, and in
    // "dir.wav/tune" the dot belongs to a directory.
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
    // Keep the number of cases even: they are written as interleaved stereo, so these 26 values
    // make 13 frames, and an odd one would be lost in the halving at the write.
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
        // Dividing by a power of two only changes the exponent, so 2.5 steps reaches the writer as
        // an exact tie and not as a value slightly to one side.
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

// Off a terminal every byte is a key and the end of input is none.
TEST(KeyInput, BytesOnAPipeAreKeysItsEndIsNot) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    KeyInput keys(ends[0]);
    EXPECT_FALSE(keys.isTerminal());
    EXPECT_FALSE(keys.takeKey(0));
    ASSERT_EQ(write(ends[1], "ab", 2), 2);
    EXPECT_TRUE(keys.takeKey(100));
    EXPECT_TRUE(keys.takeKey(100)) << "one key took more than one byte";
    EXPECT_FALSE(keys.takeKey(0));
    close(ends[1]);
    // A closed write end makes the pipe readable with no byte to give. That state lasts, so the
    // question is asked twice.
    EXPECT_FALSE(keys.takeKey(100));
    EXPECT_FALSE(keys.takeKey(0));
    close(ends[0]);
}

}  // namespace
