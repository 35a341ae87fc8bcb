/*
 * Checks how the fmtune command line treats register logs, by running the program on files built
 * byte by byte and looking at its exit status, text and sound. A test builds a log with the Vgm or
 * Dro builder, writes it plain or gzipped into its own scratch directory, then runs trace, info,
 * render or play on it. Expected traces come from the builder's own list of timed writes, put on
 * 49716 Hz frames by frameOf and expectedTrace, so the program is not compared with itself there.
 * Rendered and played sound is compared by frame count and by sample. The last tests turn to
 * damaged and oversized logs, which must fail with a message and status 1.
 */
#include <sys/wait.h>

#include <algorithm>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "playback/logs/log_limits.h"
#include "playback/model/render_session.h"
#include "tests/host/native/support/disk_audio.h"
#include "tests/host/native/support/fmtune_process.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/gzip_stream.h"
#include "tests/support/log_builder.h"

namespace {

using log_builder::Dro;
using log_builder::Vgm;

// The log is 4410 + 2205 + 2205 = 8820 samples, 0.2 s at 44100 Hz, and loops from sample 4410. The
// loop's two writes differ in bit 0x20 of 0x1B0, the key-on bit: 0x11 releases the note and 0x31
// strikes it again. The lengths and loop frames expected by the tests below rest on these waits.
Vgm taggedLoopedVgm() {
    Vgm vgm;
    for (const auto& write : log_builder::noteWrites(0x100)) {
        vgm.opl3(write.first, write.second);
    }
    vgm.wait(4410).loopHere().opl3(0x1B0, 0x11).wait(2205).opl3(0x1B0, 0x31).wait(2205);
    vgm.tags("Little Loop", "Test Game", "Somebody");
    return vgm;
}

// Rounds up, so that a write does not land before its time: 3 ms at rate 1000 is 149.148 frames
// and gives 150. A time that falls exactly on a frame stays there, as 250 ms does on 12429.
uint64_t frameOf(uint64_t time, uint64_t rate) {
    return (time * 49716 + rate - 1) / rate;
}

// Each write at its time's frame, or the frame after the previous write's when that is later.
std::string expectedTrace(const std::vector<log_builder::TimedWrite>& writes, uint64_t rate) {
    std::string text;
    char line[40];
    // The first frame still free. Writes that share a time spread over successive frames: three at
    // time 0 come out at 0, 1 and 2. A later write goes back to its own frame as soon as that is
    // not behind this one.
    uint64_t next = 0;
    for (const auto& write : writes) {
        const uint64_t frame = std::max(frameOf(write.time, rate), next);
        next = frame + 1;
        std::snprintf(line, sizeof line, "%llu %03x %02x\n", static_cast<unsigned long long>(frame),
                      write.reg, write.value);
        text += line;
    }
    return text;
}

TEST(LogCommands, TraceListsEveryWriteAtItsFrame) {
    ScratchDirectory scratch;
    const Vgm vgm = taggedLoopedVgm();
    Dro dro;
    // The writes stand at 0, 3 and 1003 ms, so the trace must put them at frames 0, 150 and 49866.
    // One goes to 0x105, which checks that the register is printed with its upper bank.
    dro.write(0x20, 1).delay(3).write(0x105, 1).delay(1000).write(0x1B0, 0x20);
    writeFile(scratch.file("a.vgm"), vgm.build());
    writeFile(scratch.file("a.vgz"), gzipped(vgm.build()));
    writeFile(scratch.file("a.dro"), dro.build());
    for (const char* name : {"a.vgm", "a.vgz"}) {
        const ProcessResult trace = runFmtune({"trace", scratch.file(name)});
        EXPECT_EQ(trace.status, 0) << trace.err;
        EXPECT_EQ(trace.out, expectedTrace(vgm.writes(), 44100)) << name;
    }
    const ProcessResult trace = runFmtune({"trace", scratch.file("a.dro")});
    EXPECT_EQ(trace.out, expectedTrace(dro.writes(), 1000));
    // Status 2 marks a command line that is refused, as opposed to the 1 that a log that cannot be
    // read gets below.
    EXPECT_EQ(runFmtune({"trace", scratch.file("a.dro"), "--ticks", "5"}).status, 2);
}

TEST(LogCommands, InfoTellsFormatChipLengthLoopAndTag) {
    ScratchDirectory scratch;
    writeFile(scratch.file("a.vgz"), gzipped(taggedLoopedVgm().build()));
    const ProcessResult info = runFmtune({"info", scratch.file("a.vgz")});
    ASSERT_EQ(info.status, 0) << info.err;
    // 8820 samples are 9944 frames (9943.2 up); the loop from sample 4410, frame 4972 (4971.6).
    for (const char* line :
         {"format:       VGM 1.71, gzip'd\n", "chip:         OPL3 (YMF262 clock 14318180 Hz)\n",
          "length:       9944 frames, 0:00.20 at 49716 Hz\n",
          "loop:         from frame 4972 (0:00.10), 4972 frames, 0:00.10 a pass\n",
          "title:        Little Loop\n", "game:         Test Game\n", "author:       Somebody\n"}) {
        // Most of the expected texts end in a newline, as all of these do, so a longer value on
        // the same line would not match. The order of the lines is not checked.
        EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;
    }
}

TEST(LogCommands, RenderAt49716WritesTheLogsFramesFromPowerOn) {
    ScratchDirectory scratch;
    const Vgm vgm = taggedLoopedVgm();
    Dro dro;
    for (const auto& write : log_builder::noteWrites(0)) {
        dro.write(write.first, write.second);
    }
    dro.delay(250);
    writeFile(scratch.file("a.vgm"), vgm.build());
    writeFile(scratch.file("a.vgz"), gzipped(vgm.build()));
    writeFile(scratch.file("a.dro"), dro.build());
    struct Case {
        const char* name;
        uint64_t frames;
    };
    // The VGM cases expect one pass: the loop does not lengthen the render. The DRO's 250 ms are
    // exactly 12429 frames, with nothing to round. Samples are interleaved stereo, hence twice the
    // frames in the size check.
    for (const Case& c : {Case{"a.vgm", 9944}, Case{"a.vgz", 9944}, Case{"a.dro", 12429}}) {
        const std::string out = scratch.file(std::string(c.name) + ".wav");
        const ProcessResult render =
            runFmtune({"render", scratch.file(c.name), "--rate", "49716", "-o", out});
        ASSERT_EQ(render.status, 0) << render.err;
        const audio_analysis::WavFile wav = audio_analysis::readWav(out);
        ASSERT_TRUE(wav.ok);
        EXPECT_EQ(wav.sampleRate, 49716u);
        EXPECT_EQ(wav.samples.size(), 2 * c.frames) << c.name;
        // The note sounds: the log reached the synth.
        int16_t peak = 0;
        for (const int16_t s : wav.samples) {
            peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
        }
        EXPECT_GT(peak, 1000) << c.name;
    }
    const audio_analysis::WavFile plain = audio_analysis::readWav(scratch.file("a.vgm.wav"));
    // Compression must not alter the sound, so the two renders have to agree in every sample, not
    // just in length.
    EXPECT_EQ(plain.samples, audio_analysis::readWav(scratch.file("a.vgz.wav")).samples);

    // At 44100 Hz the same length, resampled.
    const ProcessResult resampled =
        runFmtune({"render", scratch.file("a.vgm"), "-o", scratch.file("r.wav")});
    ASSERT_EQ(resampled.status, 0) << resampled.err;
    const audio_analysis::WavFile wav = audio_analysis::readWav(scratch.file("r.wav"));
    EXPECT_EQ(wav.sampleRate, 44100u);
    // The log's end was already rounded up to 9944 frames, which is about 8820.7 frames at 44100
    // Hz, so the count cannot be held to exactly 8820.
    EXPECT_NEAR(static_cast<double>(wav.samples.size()) / 2, 8820.0, 2.0);
}

TEST(LogCommands, PlayShowsTheTagAndPlaysWhatRenderWrites) {
    ScratchDirectory scratch;
    Vgm vgm;
    for (const auto& write : log_builder::noteWrites(0)) {
        vgm.opl3(write.first, write.second);
    }
    vgm.wait(13230);  // 0.3 s, no loop: play ends by itself
    vgm.tags("Short", "", "Me");
    writeFile(scratch.file("a.vgm"), vgm.build());
    ASSERT_EQ(
        runFmtune({"render", scratch.file("a.vgm"), "--rate", "49716", "-o", scratch.file("a.wav")})
            .status,
        0);
    const ProcessResult play =
        runFmtune({"play", scratch.file("a.vgm")}, "", diskAudio(scratch.file("cap.raw")));
    ASSERT_EQ(play.status, 0) << play.err;
    // The tag, then the status off a terminal: a line, no carriage returns.
    EXPECT_EQ(play.err.rfind("Short - Me\n0:00 / 0:00\n", 0), 0u) << play.err;
    EXPECT_EQ(play.err.find('\r'), std::string::npos) << play.err;
    const audio_analysis::WavFile rendered = audio_analysis::readWav(scratch.file("a.wav"));
    // The capture may start with silence from the device, while the render has only the log's own.
    // Passing the render's count of silent frames lets the two be lined up before they are
    // compared by index.
    const std::vector<float> captured = playedFrom(readCaptureStereo(scratch.file("cap.raw")),
                                                   leadingSilentFrames(rendered.samples));
    ASSERT_GE(captured.size(), rendered.samples.size());
    // The render fades the last few milliseconds before the log's end; play stops as the log does.
    const size_t fadeFrom =
        rendered.samples.size() -
        2 * static_cast<size_t>(std::llround(endFadeSeconds * PlayModel::frameRate));
    for (size_t i = 0; i < rendered.samples.size(); ++i) {
        if (i < fadeFrom) {
            // The capture is scaled to the 16-bit range, and the tolerance leaves one step for
            // rounding plus a little for float arithmetic.
            ASSERT_NEAR(captured[i] * 32767.0f, rendered.samples[i], 1.01f) << "sample " << i;
        } else {
            // Inside the fade the render may be quieter than the play by any amount, but not
            // louder.
            ASSERT_LE(std::abs(rendered.samples[i]), std::fabs(captured[i] * 32767.0f) + 1.01f)
                << "sample " << i;
        }
    }
    for (size_t i = rendered.samples.size(); i < captured.size(); ++i) {
        ASSERT_EQ(captured[i], 0.0f) << "after the end, sample " << i;
    }
}

TEST(LogCommands, AMalformedLogGetsOneLineAndNoOutputFile) {
    ScratchDirectory scratch;
    Vgm vgm;
    vgm.opl3(0x20, 1).wait(100);
    std::vector<uint8_t> bad = vgm.build();
    bad[0x103] = 0x64;  // an unknown command where the wait stands
    writeFile(scratch.file("bad.vgm"), bad);
    writeFile(scratch.file("bad.vgz"), gzipped(bad));
    std::vector<uint8_t> cut = gzipped(vgm.build());
    // A gzip file ends in 8 bytes of checksum and length, so taking 10 also cuts into the
    // compressed data itself.
    cut.resize(cut.size() - 10);
    writeFile(scratch.file("cut.vgz"), cut);
    Dro dro;
    dro.write(0x20, 1);
    std::vector<uint8_t> badDro = dro.build();
    badDro[0x14] = 9;
    writeFile(scratch.file("bad.dro"), badDro);
    std::vector<uint8_t> big = vgm.build();  // past the limit on a log's bytes
    // One byte past the limit is the smallest size that must be refused. The log at its start is
    // still a good one, so the size alone is the cause.
    big.resize(maxLogBytes + 1);
    writeFile(scratch.file("big.vgm"), big);
    struct Case {
        const char* file;
        const char* line;
    };
    // Each text starts with the file's name, because the check below passes it whole to
    // scratch.file to get the full path with the message behind it. The cut.vgz text has no
    // newline, which leaves the rest of that line open.
    const Case cases[] = {
        {"bad.vgm", "bad.vgm: not a readable register log: unknown command 0x64 (offset 0x103)\n"},
        {"bad.vgz",
         "bad.vgz: not a readable register log: unknown command 0x64 (offset 0x103 of the "
         "inflated data)\n"},
        {"cut.vgz", "cut.vgz: not a readable register log: the compressed data ends early"},
        {"bad.dro",
         "bad.dro: not a readable register log: bad header: unknown hardware type 9 "
         "(offset 0x14)\n"},
        {"big.vgm",
         "big.vgm: too large: 67108865 bytes, where a register log holds at most "
         "67108864\n"},
    };
    for (const Case& c : cases) {
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"render", "-o", scratch.file("out.wav")},
              std::vector<std::string>{"info"}, std::vector<std::string>{"trace"},
              std::vector<std::string>{"play"}}) {
            // The file goes last, so that for render it follows the output path that belongs to
            // -o.
            std::vector<std::string> args = command;
            args.push_back(scratch.file(c.file));
            const ProcessResult result = runFmtune(args);
            EXPECT_EQ(result.status, 1) << command[0] << " " << c.file;
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            EXPECT_NE(result.err.find("fmtune " + command[0] + ": " + scratch.file(c.line)),
                      std::string::npos)
                << result.err;
        }
    }
    // Counted after every command has run on every file, so a render that left a partial out.wav
    // behind would show up here.
    EXPECT_EQ(filesIn(scratch.path()).size(), 5u);  // the inputs, and nothing written
}

// A .vgz of `writes` OPL writes at sample 0 and a header that says the log lasts one second:
// tens of millions of writes in a few tens of KB.
std::vector<uint8_t> vgzOfWrites(size_t writes) {
    Vgm header;
    header.totalGiven = true;
    header.total = 44100;
    std::vector<uint8_t> start = header.build();
    start.pop_back();  // the end command, which goes after the writes
    // The VGM field at 0x04 holds the file's length counted from the field itself, hence the 4
    // taken off. The 1 is the end command added last. For 1000 writes after a 256-byte start it is
    // 256 + 3000 + 1 - 4 = 3253.
    log_builder::put32(start, 0x04, static_cast<uint32_t>(start.size() + 3 * writes + 1 - 4));
    std::vector<uint8_t> piece;
    for (size_t i = 0; i < 1000; ++i) {
        piece.insert(piece.end(), {0x5E, 0x20, 0x01});
    }
    GzipStream stream;
    stream.add(start);
    // The count must be a multiple of 1000: the division would drop a remainder, and the length
    // already put in the header would then be too large.
    stream.add(piece, writes / 1000);
    stream.add({0x66});
    return stream.finish();
}

// 260 KB that inflate to 89 million writes are refused at the limit, and the largest log that
// fits it, 22 million writes, is read, traced and rendered, each in 256 MiB of address space,
// where holding a list of the writes took gigabytes.
TEST(LogCommands, ALogBombIsRefusedAndTheLargestLogPlaysIn256MiB) {
    ScratchDirectory scratch;
    writeFile(scratch.file("bomb.vgz"), vgzOfWrites(89000000));
    // The 0x200 bytes held back leave room for the header and the end command. With the limit at
    // 67108864 bytes, 22369450 writes fit, cut to 22369000 for whole pieces.
    writeFile(scratch.file("full.vgz"), vgzOfWrites((maxLogBytes - 0x200) / 3 / 1000 * 1000));
#ifdef FMTUNE_SANITIZED
    const std::string limit;  // the sanitizers' shadow memory needs more than any sane limit
#else
    // The shell counts this limit in KiB, so 262144 is 256 MiB. It binds the shell started below
    // and the program it runs, not the test process.
    const std::string limit = "ulimit -v 262144; ";
#endif
    const struct {
        const char* file;
        const char* command;
        int status;
        const char* says;
    } cases[] = {
        {"bomb.vgz", "info", 1,
         "bomb.vgz: not a readable register log: inflates to more than 64 MiB"},
        {"bomb.vgz", "render -o out.wav", 1, "inflates to more than 64 MiB"},
        {"full.vgz", "info", 0, ""},
        {"full.vgz", "trace", 0, ""},
        {"full.vgz", "render -o out.wav", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.file);
        const std::string err = scratch.file("err");
        // A shell is needed to set the memory limit. It changes into the scratch directory first,
        // so the bare file names, out.wav and err lie there, and FMTUNE_BINARY must resolve from
        // there. Standard output is dropped because a trace has a line for each of millions of
        // writes.
        const int status = std::system((limit + "cd " + scratch.path() + " && " + FMTUNE_BINARY +
                                        " " + c.command + " " + c.file + " > /dev/null 2> err")
                                           .c_str());
        const std::vector<uint8_t> said = readFile(err);
        const std::string text(said.begin(), said.end());
        ASSERT_TRUE(WIFEXITED(status)) << text;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
}

}  // namespace
