/*
 * Feeds hand-built VGM and DRO images to readRegisterLog and compares the resulting log with what
 * the builder recorded while it put the image together. Good images go through readOk, and
 * writesOf then walks a LogCursor over the log, so the stepping from command to command is tested
 * along with the header fields. Bad images start as good ones, take their damage and go to
 * expectRefused, which checks the offset and part of the reason. The last tests cover input of
 * neither kind and the conversion of log times to synth frames.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "playback/log_readers/log_reader.h"
#include "playback/logs/log_cursor.h"
#include "playback/logs/register_log.h"
#include "tests/support/log_builder.h"

namespace {

using log_builder::Dro;
using log_builder::put32;
using log_builder::TimedWrite;
using log_builder::Vgm;

// The writes a cursor meets from where it stands to the end.
std::vector<TimedWrite> walkFrom(LogCursor& cursor) {
    std::vector<TimedWrite> writes;
    for (; !cursor.atEnd(); cursor.advance()) {
        writes.push_back({cursor.write().time, cursor.write().reg, cursor.write().value});
    }
    return writes;
}

// The count the reader stored has to equal the number of writes the cursor really meets. A
// difference is reported without ending the test, so the caller's own comparison still shows where
// the lists part.
std::vector<TimedWrite> writesOf(const RegisterLog& log) {
    LogCursor cursor(log);
    const std::vector<TimedWrite> writes = walkFrom(cursor);
    EXPECT_EQ(writes.size(), log.writeCount);
    return writes;
}

// A refusal is reported but the log is still returned, so after one such failure the caller's
// later checks may fail merely as a consequence.
RegisterLog readOk(std::vector<uint8_t> bytes) {
    RegisterLog log;
    const Refusal refusal = readRegisterLog(std::move(bytes), log);
    EXPECT_FALSE(refusal) << refusal.reason << " at " << refusal.offset;
    return log;
}

// Every wait command, both banks, other chips' commands of each length class between the
// writes, a data block whose bytes look like OPL writes, a loop and a tag.
Vgm everyFeature() {
    Vgm vgm;
    for (const auto& write : log_builder::noteWrites(0)) {
        vgm.opl3(write.first, write.second);
    }
    // 70000 is more than the 65535 samples one 16-bit wait operand can hold, so it cannot be a
    // single command.
    vgm.wait(1).wait(16).wait(735).wait(882).wait(70000);
    vgm.raw({0x30, 0x01}).raw({0x4F, 0x22}).raw({0x50, 0x9F}).raw({0x40, 0x01, 0x02});
    // 0xAE and 0x5B carry 0x20 0x01, operands that would make a valid OPL write, but they are not
    // addressed to the chip being read. A reader that took them would return more writes than
    // vgm.writes() holds.
    vgm.raw({0x52, 0x2A, 0x80}).raw({0xAE, 0x20, 0x01}).raw({0x5B, 0x20, 0x01});
    vgm.raw({0xA0, 0x07, 0x38}).raw({0xB4, 0x00, 0x01}).raw({0xC0, 0x01, 0x02, 0x03});
    vgm.raw({0xD0, 0x01, 0x02, 0x03}).raw({0xE0, 0, 0, 0, 0}).raw({0xE1, 0, 0, 0, 0});
    vgm.raw({0x90, 0, 0, 0, 0}).raw({0x91, 0, 0, 0, 0}).raw({0x92, 0, 0, 0, 0, 0});
    vgm.raw({0x93, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).raw({0x94, 0}).raw({0x95, 0, 0, 0, 0});
    vgm.raw({0x68, 0x66, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).dataBlock(0x00, 9);
    vgm.raw({0x8F}, 15).raw({0x80});  // DAC writes that wait 15 and 0 samples
    // The loop point stands between the two notes so that its time and its write index are both
    // above zero; a reader that left either field at zero would be noticed.
    vgm.loopHere();
    for (const auto& write : log_builder::noteWrites(0x100)) {
        vgm.opl3(write.first, write.second);
    }
    vgm.wait(44100);
    vgm.opl3(0x0B0, 0x11);
    vgm.tags("Title \\U", "Game", "Author");
    return vgm;
}

TEST(VgmReader, ReadsWritesAtTheirSamplesAndStepsOverEverythingElse) {
    const Vgm vgm = everyFeature();
    const RegisterLog log = readOk(vgm.build());
    EXPECT_EQ(writesOf(log), vgm.writes());
    EXPECT_EQ(log.length, vgm.samples());
    EXPECT_EQ(log.timeRate, 44100u);
    EXPECT_EQ(log.chip, RegisterLog::Chip::Opl3);
    EXPECT_EQ(log.clock, 14318180u);
    EXPECT_EQ(log.version, 0x171);
    EXPECT_TRUE(log.looped);
    // The waits before the loop add up to 1 + 16 + 735 + 882 + 70000 = 71634 samples, and command
    // 0x8F adds 15, which puts the loop at 71649. The second after it ends the log at 115749.
    EXPECT_EQ(log.loopTime, vgm.loopSample());
    EXPECT_EQ(log.loopWriteIndex, vgm.loopWriteIndex());
    EXPECT_EQ(log.title, "Title \xF0\x9F\x8E\xB5");
    EXPECT_EQ(log.game, "Game");
    EXPECT_EQ(log.author, "Author");
}

TEST(VgmReader, TheLengthIsTheLaterOfTheWaitsAndTheHeadersTotal) {
    Vgm vgm;
    vgm.opl3(0x20, 1).wait(100).opl3(0x20, 2);
    vgm.totalGiven = true;
    vgm.total = 5000;
    EXPECT_EQ(readOk(vgm.build()).length, 5000u);
    // Now the header claims less than the waits. Taking its 10 would put the second write, at
    // sample 100, beyond the end of the log.
    vgm.total = 10;
    EXPECT_EQ(readOk(vgm.build()).length, 100u);
}

TEST(VgmReader, OldHeadersHoldNoOplClocksAndOlderCommandLengths) {
    // Version 1.10: the commands start at 0x40, so the bytes where 1.51 keeps the clocks are
    // commands, and 0x40 takes one operand until 1.60.
    Vgm vgm;
    vgm.version = 0x110;
    vgm.dataStart = 0x40;
    // If 0x40 took two operands here, it would swallow the first byte of the OPL2 command, and the
    // reader would go on from the middle of that command.
    vgm.raw({0x40, 0x01}).opl2(0x20, 0x21).wait(20).opl3(0x120, 0x22);
    const RegisterLog log = readOk(vgm.build());
    EXPECT_EQ(writesOf(log), vgm.writes());
    EXPECT_EQ(log.clock, 0u);
}

TEST(VgmReader, AnOpl2LogKeepsToTheFirstBank) {
    Vgm vgm;
    vgm.ymf262Clock = 0;
    vgm.ym3812Clock = 3579545 | 0x40000000;  // the dual-chip bit is not part of the clock
    // The 0xAA command repeats the register and value of the write before it but goes to the
    // second chip of the pair, so it must not turn up as a third write.
    vgm.opl2(0xA0, 0x44).wait(3).opl2(0xB0, 0x32).raw({0xAA, 0xB0, 0x32});
    const RegisterLog log = readOk(vgm.build());
    EXPECT_EQ(writesOf(log), vgm.writes());
    EXPECT_EQ(log.chip, RegisterLog::Chip::Opl2);
    EXPECT_EQ(log.clock, 3579545u);
}

// One way to spoil a good file and the refusal it must bring. The reason needs to be only a part
// of the reader's message, and damage may be null where the bytes handed to expectRefused are
// spoiled already, since that function never calls it.
struct Malformed {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    size_t offset;  // SIZE_MAX: the file's size after the damage
    const char* reason;
};

// The ASSERT leaves only this function, so a file that is wrongly accepted fails its own case and
// the caller's loop goes on to the next one.
void expectRefused(const std::vector<uint8_t>& bytes, const Malformed& c) {
    RegisterLog log;
    const Refusal refusal = readRegisterLog(bytes, log);
    ASSERT_TRUE(refusal) << c.name;
    EXPECT_EQ(refusal.offset, c.offset == SIZE_MAX ? bytes.size() : c.offset) << c.name;
    EXPECT_NE(refusal.reason.find(c.reason), std::string::npos) << c.name << ": " << refusal.reason;
}

TEST(VgmReader, RefusesMalformedFilesWithTheOffsetAndReason) {
    // Header 0x100 bytes, then 0x5E 20 01 at 0x100, 0x61 10 00 at 0x103, 0x66 at 0x106.
    Vgm base;
    base.opl3(0x20, 1).wait(16000);
    // The field at 0x04 counts from its own position: a file of 0x105 bytes stores 0x101. After a
    // cut the old value would point past the file and bring the end-of-file refusal instead of the
    // one the case is about.
    const auto setEnd = [](std::vector<uint8_t>& b) { put32(b, 0x04, uint32_t(b.size() - 4)); };
    // Offsets in this header are relative to the field that holds them, hence the subtractions:
    // 0x101 - 0x1C stored at 0x1C means 0x101, the second byte of the first command.
    const Malformed cases[] = {
        {"short header", [](std::vector<uint8_t>& b) { b.resize(0x30); }, SIZE_MAX, "bad header"},
        {"version 1.72", [](std::vector<uint8_t>& b) { put32(b, 0x08, 0x172); }, 0x08, "version"},
        {"version 0.99", [](std::vector<uint8_t>& b) { put32(b, 0x08, 0x99); }, 0x08, "version"},
        {"end past the file", [](std::vector<uint8_t>& b) { put32(b, 0x04, 0x1000); }, 0x04,
         "end-of-file offset"},
        {"data offset past the file", [](std::vector<uint8_t>& b) { put32(b, 0x34, 0x1000); }, 0x34,
         "data offset"},
        {"GD3 offset past the file", [](std::vector<uint8_t>& b) { put32(b, 0x14, 0x1000); }, 0x14,
         "GD3 offset"},
        {"GD3 offset at no tag", [](std::vector<uint8_t>& b) { put32(b, 0x14, 0x100 - 0x14); },
         0x100, "GD3"},
        {"loop offset past the data", [](std::vector<uint8_t>& b) { put32(b, 0x1C, 0x1000); }, 0x1C,
         "loop offset"},
        {"loop offset inside a command",
         [](std::vector<uint8_t>& b) { put32(b, 0x1C, 0x101 - 0x1C); }, 0x1C, "not at the start"},
        {"unknown command", [](std::vector<uint8_t>& b) { b[0x103] = 0x64; }, 0x103,
         "unknown command 0x64"},
        {"command past the end",
         [&](std::vector<uint8_t>& b) {
             // This leaves the wait at 0x103 with one of its two operand bytes. The refusal names
             // the start of the command, not the place of the cut.
             b.resize(0x105);
             setEnd(b);
         },
         0x103, "runs past the end"},
        {"no end command",
         [&](std::vector<uint8_t>& b) {
             // The wait stays whole and only the 0x66 after it goes, so the offset expected is the
             // new end of the file.
             b.resize(0x106);
             setEnd(b);
         },
         0x106, "without an end command"},
        {"data block past the end",
         [&](std::vector<uint8_t>& b) {
             // The block's size reads FF 00 00 00, which is 255 bytes, while only two bytes follow
             // it.
             b.resize(0x103);
             b.insert(b.end(), {0x67, 0x66, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x66});
             setEnd(b);
         },
         0x103, "data block"},
        {"data block without its marker",
         [&](std::vector<uint8_t>& b) {
             // The size is zero and an end command follows, so nothing but the second byte is
             // wrong; the offset expected is that byte's, one past the command.
             b.resize(0x103);
             b.insert(b.end(), {0x67, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x66});
             setEnd(b);
         },
         0x104, "0x66 marker"},
        {"only another chip",
         [](std::vector<uint8_t>& b) {
             // Clearing the YMF262 clock and giving the YM2612 one leaves a header that names a
             // chip but no OPL. The reason has to say which chip was found.
             put32(b, 0x5C, 0);
             put32(b, 0x2C, 7670453);
         },
         0x0C, "YM2612"},
    };
    for (const Malformed& c : cases) {
        // Each case spoils a fresh image, so that damages do not add up and hide one another.
        std::vector<uint8_t> bytes = base.build();
        c.damage(bytes);
        expectRefused(bytes, c);
    }
}

TEST(VgmReader, RefusesATagWhoseTextsOverrunIt) {
    Vgm vgm;
    vgm.opl3(0x20, 1).tags("a", "b", "c");
    std::vector<uint8_t> bytes = vgm.build();
    // Two of the four offset bytes are enough for a file this small.
    const size_t tag = 0x14 + (bytes[0x14] | bytes[0x15] << 8);
    // The texts begin at tag + 12, after the mark, the version and this length. Six bytes of them
    // end at tag + 18, where the refusal is expected, although the file itself goes on.
    put32(bytes, tag + 8, 6);  // "a", its terminator and "b": the rest is cut off
    expectRefused(bytes, {"short tag", nullptr, tag + 18, "not all terminated"});
}

TEST(DroReader, Version2MapsCodesToRegistersAndBanksAndAddsUpDelays) {
    Dro dro;
    dro.hardwareType = 1;  // as DOSBox marks an OPL3: the writes tell
    for (const auto& write : log_builder::noteWrites(0)) {
        dro.write(write.first, write.second);
    }
    // 256 ms is the most a short delay pair can hold, because it stores one less than the delay.
    // 300 is past that, and 70000 is past the 65536 ms of one long pair.
    dro.delay(1).delay(256).delay(300).delay(70000).write(0x105, 0x01).write(0x1B0, 0x31);
    dro.delay(5);
    const RegisterLog log = readOk(dro.build());
    EXPECT_EQ(writesOf(log), dro.writes());
    EXPECT_EQ(log.timeRate, 1000u);
    // The delays before the last writes come to 70557 ms, and the 5 after them count too: 70562.
    EXPECT_EQ(log.length, dro.milliseconds());
    EXPECT_EQ(log.chip, RegisterLog::Chip::Opl3);
    EXPECT_EQ(log.hardwareType, 1);
    EXPECT_EQ(log.version, 0x200);
    EXPECT_FALSE(log.looped);
}

TEST(DroReader, Version1InBothHeaderLayoutsWithEscapesAndBankSwitches) {
    for (const bool oneByteType : {false, true}) {
        for (const uint16_t major : {uint16_t{0}, uint16_t{1}}) {
            Dro dro;
            dro.major = major;
            dro.minor = major == 0 ? uint16_t{1} : uint16_t{0};
            dro.hardwareType = 0;
            dro.oneByteHardwareType = oneByteType;
            // In version 1 data the codes 0x00 to 0x04 are delays, bank switches and the escape,
            // so writes to registers 0x01 and 0x04 must be escaped to be told from commands.
            dro.write(0x01, 0x20).write(0x04, 0x60).write(0x20, 0x01).delay(3);
            // Register 0x104 needs both the high bank and an escape, and 0x0B0 needs a switch back
            // to the low bank.
            dro.write(0x104, 0x3F).write(0x1A0, 0x10).delay(700).write(0x0B0, 0x20);
            dro.delay(66000);
            const RegisterLog log = readOk(dro.build());
            EXPECT_EQ(writesOf(log), dro.writes()) << oneByteType << major;
            EXPECT_EQ(log.length, dro.milliseconds());
            EXPECT_EQ(log.chip, RegisterLog::Chip::Opl3);
            // Headers marked 0.1 and 1.0 are both reported as 0x100.
            EXPECT_EQ(log.version, 0x100);
        }
    }
}

TEST(DroReader, TheLengthIsTheLaterOfTheDelaysAndTheHeadersLength) {
    Dro dro;
    dro.write(0x20, 1).delay(100);
    dro.givenLengthMs = true;
    dro.lengthMs = 1000;
    EXPECT_EQ(readOk(dro.build()).length, 1000u);
    dro.lengthMs = 50;
    EXPECT_EQ(readOk(dro.build()).length, 100u);
}

TEST(DroReader, RefusesMalformedCapturesWithTheOffsetAndReason) {
    // Version 2.0 with two registers in the map: header 0x1A bytes, map at 0x1A..0x1B, short
    // delay code 2, long 3, pairs from 0x1C.
    Dro base;
    // The two writes to 0x20 and 0xA0 of either bank need two map entries, because the bank is the
    // top bit of the code and not part of the map.
    base.write(0x20, 1).delay(10).write(0x1A0, 2);
    // The data is three pairs, six bytes, and the file ends at 0x22. So a count of 4 pairs runs
    // past it, as does a map of 100 bytes from 0x1A; 129 is more than seven-bit codes can number.
    // Code 5 is neither one of the registers 0 and 1 nor one of the delays 2 and 3.
    const Malformed cases[] = {
        {"version 3.0", [](std::vector<uint8_t>& b) { b[0x08] = 3; }, 0x08, "version 3.0"},
        {"short header", [](std::vector<uint8_t>& b) { b.resize(0x12); }, SIZE_MAX, "bad header"},
        {"hardware type 3", [](std::vector<uint8_t>& b) { b[0x14] = 3; }, 0x14, "hardware type"},
        {"compressed", [](std::vector<uint8_t>& b) { b[0x16] = 1; }, 0x16, "compression"},
        {"another format", [](std::vector<uint8_t>& b) { b[0x15] = 1; }, 0x15, "format"},
        {"one code for both delays", [](std::vector<uint8_t>& b) { b[0x18] = b[0x17]; }, 0x17,
         "delay codes"},
        {"code map too long", [](std::vector<uint8_t>& b) { b[0x19] = 129; }, 0x19, "code map"},
        {"code map past the end", [](std::vector<uint8_t>& b) { b[0x19] = 100; }, 0x19, "code map"},
        {"pairs past the end", [](std::vector<uint8_t>& b) { put32(b, 0x0C, 4); }, 0x0C,
         "past the end"},
        {"code outside the map", [](std::vector<uint8_t>& b) { b[0x1E] = 0x05; }, 0x1E,
         "names no register"},
    };
    for (const Malformed& c : cases) {
        std::vector<uint8_t> bytes = base.build();
        c.damage(bytes);
        expectRefused(bytes, c);
    }
}

TEST(DroReader, RefusesVersion1DataThatRunsPastTheFile) {
    Dro dro;
    dro.major = 0;
    dro.minor = 1;
    dro.write(0x20, 1).delay(300);  // 20 01, 01 2b 01 from 0x18
    std::vector<uint8_t> bytes = dro.build();
    bytes[0x14] = 7;
    expectRefused(bytes, {"hardware type", nullptr, 0x14, "hardware type"});
    bytes = dro.build();
    put32(bytes, 0x10, 40);
    expectRefused(bytes, {"data length", nullptr, 0x10, "past the end"});
    bytes = dro.build();
    // Four bytes leave 20 01 and then 01 2B, a long delay without its high byte. The file is cut
    // to match, and the offset expected is that of the delay command, 0x18 + 2.
    put32(bytes, 0x10, 4);  // cuts the long delay in two
    bytes.resize(0x18 + 4);
    expectRefused(bytes, {"cut delay", nullptr, 0x1A, "runs past the end"});
}

TEST(RegisterLog, NeitherKindOfLogIsRefusedAsSuch) {
    const std::vector<uint8_t> tune = {'f', 'm', 't', 'u', 'n', 'e', 0, 0};
    RegisterLog log;
    EXPECT_EQ(logKindOf(tune.data(), tune.size()), LogKind::NotALog);
    EXPECT_TRUE(readRegisterLog(tune, log));
}

// The frame is time x 49716 / rate, rounded up: sample 10000 gives 11273.47 and so frame 11274,
// while 250 ms gives exactly 12429 and is not moved on. The hour in milliseconds makes a product
// of about 1.8 x 10^11, which 32 bits cannot hold.
TEST(RegisterLog, FramesAreTheFirstAtOrAfterTheTime) {
    struct Case {
        uint64_t time;
        uint32_t rate;
        uint64_t frame;
    };
    // 44100 samples and 1000 ms are 49716 frames; between, the next frame up.
    const Case cases[] = {
        {0, 44100, 0}, {1, 44100, 2},       {44100, 44100, 49716}, {10000, 44100, 11274},
        {1, 1000, 50}, {1000, 1000, 49716}, {250, 1000, 12429},    {3600000, 1000, 178977600}};
    for (const Case& c : cases) {
        EXPECT_EQ(logFrame(c.time, c.rate), c.frame) << c.time << " at " << c.rate;
    }
}

}  // namespace
