// One rule for what a file is, for every command and the page alike.
#include "host/common/file_intake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/log_builder.h"
#include "tune/builtin_tune.h"

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

const char shortSource[] =
    "tune\n"
    "    speed 1\n"
    "instrument 01 \"Sine\"\n"
    "    op 1  ..S.  1 0  0 15 4 4 8 0\n"
    "order 0\n"
    "pattern 0\n"
    "00 | A-4 01 .... |\n";

TEST(FileIntake, WhatAFileIsComesFromItsBytesAndATuneName) {
    const std::vector<uint8_t> image(builtinTuneImage, builtinTuneImage + builtinTuneSize);
    const std::vector<uint8_t> signatureOnly(image.begin(), image.begin() + 10);
    log_builder::Vgm vgm;
    vgm.opl3(0x20, 1).wait(10);
    log_builder::Dro dro;
    dro.write(0x20, 1).delay(3);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        InputKind kind;
    } const cases[] = {
        {"a.txt", bytesOf(shortSource), InputKind::Source},
        {"a", bytesOf("; a comment first\n\n  order 0\n"), InputKind::Source},
        {"typo.tune", bytesOf("tuen\n"), InputKind::Source},  // the parser says why
        {"typo.bin", bytesOf("tuen\n"), InputKind::Image},
        {"cut.bin", signatureOnly, InputKind::Image},  // printable, cut inside the header
        {"image.bin", image, InputKind::Image},
        {"image.tune", image, InputKind::Source},  // named source: the source's error
        {"song.tune", vgm.build(), InputKind::Log},
        {"log", vgm.build(), InputKind::Log},
        {"capture.dro", dro.build(), InputKind::Log},
        {"x.vgz", {0x1F, 0x8B, 8, 0}, InputKind::Gzip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kindOfInput(c.bytes.data(), c.bytes.size(), c.name), c.kind);
    }
}

TEST(FileIntake, EveryKindIsTakenOrRefusedInOneLine) {
    const TakenInput source = takeInput(bytesOf(shortSource), "short.tune");
    EXPECT_FALSE(source.refusal) << source.refusal.reason;
    EXPECT_EQ(source.kind, InputKind::Source);
    EXPECT_FALSE(source.image.empty());

    const std::vector<uint8_t> image(builtinTuneImage, builtinTuneImage + builtinTuneSize);
    const TakenInput asSource = takeInput(image, "image.tune");
    ASSERT_TRUE(asSource.refusal);
    EXPECT_GT(asSource.refusal.line, 0) << asSource.refusal.reason;
    EXPECT_EQ(asSource.refusal.reason.rfind("image.tune:", 0), 0u) << asSource.refusal.reason;

    const TakenInput cut =
        takeInput(std::vector<uint8_t>(image.begin(), image.begin() + 40), "cut.bin");
    EXPECT_EQ(cut.refusal.reason.rfind("cut.bin: not a playable tune: ", 0), 0u);
    EXPECT_TRUE(cut.refusal.hasOffset());

    for (const char* name : {"empty.tune", "empty.bin", "empty.vgm"}) {
        SCOPED_TRACE(name);
        const TakenInput empty = takeInput({}, name);
        EXPECT_EQ(empty.refusal.reason, std::string(name) + ": the file is empty");
    }

    const TakenInput gzip = takeInput({0x1F, 0x8B, 8, 0}, "x.vgz");
    EXPECT_EQ(gzip.refusal.reason,
              "x.vgz: not a readable register log: compressed: inflate it "
              "first");
}

// Sound files are named as what they are: by their first bytes, whether small enough to be
// checked as a tune or past the limit on a tune's size. A tune image may start with any bytes (its
// signature is never examined), so one that plays still plays.
TEST(FileIntake, SoundFilesAreNamedAsSuch) {
    const auto padded = [](std::vector<uint8_t> first, size_t size) {
        first.resize(size, 0);
        return first;
    };
    const std::vector<uint8_t> riff = {'R', 'I', 'F', 'F', 0x24, 0x10, 0, 0, 'W', 'A', 'V', 'E'};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* said;  // nullptr: not a sound file, the tune check's own words
    } const cases[] = {
        {"song.wav", padded(riff, 4000), "a WAV audio file"},
        {"big.wav", padded({'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E'}, 70000),
         "a WAV audio file"},
        {"song.flac", padded({'f', 'L', 'a', 'C', 0, 0, 0, 0x22}, 70000), "a FLAC audio file"},
        {"song.ogg", padded({'O', 'g', 'g', 'S', 0, 2}, 3000), "an Ogg audio file"},
        {"tagged.mp3", padded({'I', 'D', '3', 4, 0, 0, 0, 0, 0x10, 0x7F}, 3000),
         "an MP3 audio file"},
        {"bare.mp3", padded({0xFF, 0xFB, 0x90, 0x64}, 3000), "an MP3 audio file"},
        {"song.aiff", padded({'F', 'O', 'R', 'M', 0, 0, 0x10, 0, 'A', 'I', 'F', 'F'}, 3000),
         "an AIFF audio file"},
        {"song.mid", padded({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, 500), "a MIDI file"},
        // Near misses: a reserved MPEG field, an ID3 size byte with its top bit set, RIFF that is
        // no WAVE; the tune check speaks of them.
        {"free.mp3", padded({0xFF, 0xFB, 0xF0, 0x64}, 3000), nullptr},
        {"odd.mp3", padded({'I', 'D', '3', 4, 0, 0, 0x80, 0, 0, 0}, 3000), nullptr},
        {"movie.avi", padded({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, 3000), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TakenInput taken = takeInput(c.bytes, c.name);
        ASSERT_TRUE(taken.refusal);
        if (c.said != nullptr) {
            EXPECT_EQ(taken.refusal.reason,
                      std::string(c.name) + ": " + c.said + ", not a tune or register log");
        } else {
            EXPECT_EQ(taken.refusal.reason.find("audio"), std::string::npos)
                << taken.refusal.reason;
        }
        // What a host says of it before reading past the limit, from the first bytes alone.
        const size_t first = std::min(inputPeekBytes, c.bytes.size());
        const size_t limit = inputLimit(c.bytes.data(), first, c.name);
        if (c.bytes.size() > limit) {
            const Refusal past = pastLimit(c.bytes.data(), first, c.name, c.bytes.size(), limit);
            EXPECT_EQ(past.reason, taken.refusal.reason);
        }
    }

    std::vector<uint8_t> image(builtinTuneImage, builtinTuneImage + builtinTuneSize);
    std::copy(riff.begin(), riff.end(), image.begin());
    const TakenInput tune = takeInput(image, "riff.bin");
    EXPECT_FALSE(tune.refusal) << tune.refusal.reason;
}

}  // namespace
