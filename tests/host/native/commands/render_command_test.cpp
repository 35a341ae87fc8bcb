/*
 * Runs the render command as a separate process and checks what it leaves on disk. A tune built in
 * memory is encoded and written to a scratch directory. The two tests of finished output read the
 * file back through libsndfile and compare its length and, in the first, its sound with values
 * worked out from the same encoded image, so the expectation does not depend on the renderer. The
 * last test needs the process while it still runs, so it polls the directory, sends a signal and
 * then looks at which files remain.
 */
#include <signal.h>
#include <sndfile.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <chrono>

#include "tests/host/native/support/fmtune_process.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/test_tunes.h"

namespace {

using test_tune::encodeTune;

struct SoundFile {
    bool ok = false;
    int format = 0;
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    double seconds() const { return static_cast<double>(samples.size()) / channels / rate; }
};

SoundFile readSoundFile(const std::string& path) {
    SoundFile sound;
    // libsndfile wants the format field zero before it opens a file for reading, hence the braces.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        return sound;
    }
    sound.format = info.format;
    sound.rate = info.samplerate;
    sound.channels = info.channels;
    sound.samples.resize(static_cast<size_t>(info.frames * info.channels));
    // sf_readf_float counts frames, not single samples, so a truncated file returns fewer than
    // info.frames and leaves ok false.
    sound.ok = sf_readf_float(file, sound.samples.data(), info.frames) == info.frames;
    sf_close(file);
    return sound;
}

// Averages left and right into mono for a stretch of time. It takes the sound to be stereo: the
// time is cut to a whole frame before doubling, so the index always falls on a left sample. At
// 48000 Hz, 0.1 s is frame 4800 and index 9600. An end past the file is clamped.
std::vector<float> frames(const SoundFile& sound, double fromSeconds, double toSeconds) {
    const auto first = static_cast<size_t>(fromSeconds * sound.rate) * 2;
    const auto last =
        std::min(sound.samples.size(), static_cast<size_t>(toSeconds * sound.rate) * 2);
    std::vector<float> mono;
    for (size_t i = first; i + 1 < last; i += 2) {
        mono.push_back(0.5f * (sound.samples[i] + sound.samples[i + 1]));
    }
    return mono;
}

// The file lasts from the start to the repeat, ticks / tick rate, plus a release tail that has
// ended in silence; it has the asked rate, two channels, and the note at its pitch.
TEST(RenderCommand, WritesTheTuneUntilItsRepeatAtTheAskedRateAndFormat) {
    ScratchDirectory scratch;
    const std::vector<uint8_t> image = encodeTune(test_tunes::singleNoteTune(10, 4, 1, 2));
    writeFile(scratch.file("note.bin"), image);
    const double untilRepeat = test_tunes::ticksUntilRepeat(image) / 52.0;
    const double pitch = test_tunes::keyOns(image, 1).at(0).frequency;

    // Covers the default rate, both spellings of the option and an upper-case extension. The
    // second note.flac is written over the first.
    const struct {
        const char* name;
        std::vector<std::string> rateOption;
        int rate;
        int format;
    } cases[] = {
        {"note.wav", {}, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"note.flac", {"--rate", "48000"}, 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"NOTE.WAV", {"--rate=49716"}, 49716, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"note.flac", {"--rate", "44100"}, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.rate));
        std::vector<std::string> args = {"render", scratch.file("note.bin"), "-o",
                                         scratch.file(c.name)};
        args.insert(args.end(), c.rateOption.begin(), c.rateOption.end());
        const ProcessResult result = runFmtune(args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.err, "") << "the progress bar is for a terminal";
        const SoundFile sound = readSoundFile(scratch.file(c.name));
        ASSERT_TRUE(sound.ok);
        EXPECT_EQ(sound.format, c.format);
        EXPECT_EQ(sound.rate, c.rate);
        EXPECT_EQ(sound.channels, 2);
        EXPECT_GE(sound.seconds(), untilRepeat);
        EXPECT_LE(sound.seconds(), untilRepeat + 0.25) << "a tail longer than a fast release";
        // Leaves out 0.1 s at both ends, so the note's onset and release do not blur the pitch.
        const std::vector<float> note = frames(sound, 0.1, untilRepeat - 0.1);
        EXPECT_GT(audio_analysis::rms(note), 0.05);
        EXPECT_NEAR(audio_analysis::semitonesBetween(
                        audio_analysis::strongestFrequency(note, c.rate), pitch),
                    0.0, 0.1);
        const std::vector<float> end = frames(sound, sound.seconds() - 0.002, sound.seconds());
        // 1e-3 of full scale is about 33 steps of a 16-bit sample.
        EXPECT_LT(audio_analysis::peak(end), 1e-3) << "the tail was cut, not finished";
    }
    // The tune, note.wav, NOTE.WAV and the one note.flac.
    EXPECT_EQ(filesIn(scratch.path()).size(), 4u) << "a temporary file was left behind";
}

TEST(RenderCommand, SlowTimingPlaysAt18TicksPerSecond) {
    ScratchDirectory scratch;
    test_tune::Tune tune = test_tunes::singleNoteTune(10, 4, 1, 1);
    tune.slowTiming = true;
    const std::vector<uint8_t> image = encodeTune(tune);
    writeFile(scratch.file("slow.bin"), image);
    ASSERT_EQ(
        runFmtune({"render", scratch.file("slow.bin"), "-o", scratch.file("slow.wav")}).status, 0);
    const SoundFile sound = readSoundFile(scratch.file("slow.wav"));
    // Played at 52 ticks per second instead, the tune would reach its repeat in about a third of
    // this time.
    const double untilRepeat = test_tunes::ticksUntilRepeat(image) / 18.0;
    EXPECT_GE(sound.seconds(), untilRepeat);
    EXPECT_LE(sound.seconds(), untilRepeat + 0.25);
}

TEST(RenderCommand, AnInterruptedRenderLeavesNoFile) {
    ScratchDirectory scratch;
    writeFile(scratch.file("long.bin"), encodeTune(test_tunes::neverRepeatingTune()));
    FmtuneProcess render({"render", scratch.file("long.bin"), "-o", scratch.file("long.flac")});
    // Interrupted while it writes: once its partial file is there.
    const auto writing = [&] {
        for (const std::string& name : filesIn(scratch.path())) {
            if (name.find(".partial-") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!writing() && std::chrono::steady_clock::now() < deadline) {
        // With no descriptors to watch, poll is just a 5 ms sleep.
        poll(nullptr, 0, 5);
    }
    // Looks again because the loop also ends at the deadline.
    ASSERT_TRUE(writing()) << "no partial file within 30 s";
    render.signal(SIGTERM);
    const ProcessResult result = render.wait();
    EXPECT_FALSE(result.exited) << "finished an hour of audio before the signal?";
    // For a process that did not exit by itself, status holds the signal that ended it.
    EXPECT_EQ(result.status, SIGTERM);
    // Neither the partial file nor long.flac may remain.
    EXPECT_EQ(filesIn(scratch.path()), std::vector<std::string>{"long.bin"});
}

}  // namespace
