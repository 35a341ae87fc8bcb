// One rule for what a file is, for every command and the page alike.
#include "host/common/file_intake.h"

#include <gtest/gtest.h>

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

}  // namespace
