// FMTUNE FILE on the simulated PC: a good file plays as the core plays it; a file that cannot
// be played is named in one line with the reason, errorlevel 1, and the machine untouched.
#include <gtest/gtest.h>

#include "tests/host/dos/dos_machine_test.h"
#include "tests/host/dos/repeat_tune.h"

namespace {

constexpr const char* songFile = "C:\\TUNES\\SONG.BIN";

class TuneFileTest : public DosMachineTest {
  protected:
    void SetUp() override {
        DosMachineTest::SetUp();
        // One timer interrupt between two passes of the main loop.
        pc.afterKeyTest = [this] { pc.raiseTimerInterrupt(); };
    }

    // The opening mode write, then what the core writes for loading `image`, ticking until it
    // repeats and resetting.
    static std::vector<ChipWrite> coreWrites(const std::vector<uint8_t>& image) {
        WriteRecorder core;
        core.writes.push_back(openingModeWrite);
        TunePlayer reference;
        reference.load(image.data(), &WriteRecorder::record, &core);
        while (!reference.tick()) {
        }
        reference.reset();
        return core.writes;
    }

    // Nothing of the machine touched: no port, no vector, no file left open.
    void expectUntouched() {
        EXPECT_EQ(pc.ports, std::vector<PortAccess>{});
        EXPECT_EQ(pc.vector(8), SimulatedPc::biosTimerHandler);
        EXPECT_EQ(pc.vector(0x23), SimulatedPc::dosBreakHandler);
        EXPECT_EQ(pc.timerMode, 0x36);
        EXPECT_EQ(pc.loadedCounts, std::vector<uint32_t>{});
        EXPECT_EQ(pc.filesOpen, 0u);
    }
};

TEST_F(TuneFileTest, AGoodFilePlaysAsTheCorePlaysIt) {
    const std::vector<uint8_t> image = repeatTuneImage();
    pc.commandTail = std::string(" ") + songFile + "\r";
    pc.files[songFile] = image;
    EXPECT_EQ(programMain(), 0);
    EXPECT_EQ(pc.chipWrites, coreWrites(image));
    EXPECT_EQ(pc.programTimerInterrupts, repeat_tune::ticksUntilRepeat);
    EXPECT_EQ(pc.output, "");
    EXPECT_EQ(pc.filesOpen, 0u);
    EXPECT_EQ(pc.vector(8), SimulatedPc::biosTimerHandler);
}

// Exactly as large as the room beside the program: it fits. Bytes after the last block are
// never read, so the padding does not change what plays.
TEST_F(TuneFileTest, AFileThatFillsTheRoomPlays) {
    std::vector<uint8_t> image = repeatTuneImage();
    image.resize(pc.tuneFileSpace.size(), 0xEE);
    pc.commandTail = " SONG.BIN";
    pc.files["SONG.BIN"] = image;
    EXPECT_EQ(programMain(), 0);
    EXPECT_EQ(pc.chipWrites, coreWrites(repeatTuneImage()));
    EXPECT_EQ(pc.output, "");
}

struct BadFile {
    const char* name;
    std::function<void(SimulatedPc&)> arrange;
    std::string message;
};

std::vector<BadFile> badFiles() {
    return {
        {"Missing", [](SimulatedPc&) {}, "FMTUNE: SONG.BIN: cannot open: file not found\r\n"},
        {"NoSuchPath", [](SimulatedPc& pc) { pc.openError = 3; },
         "FMTUNE: SONG.BIN: cannot open: path not found\r\n"},
        {"OddDosError", [](SimulatedPc& pc) { pc.openError = 0x53; },
         "FMTUNE: SONG.BIN: cannot open: DOS error 83\r\n"},
        {"Unreadable",
         [](SimulatedPc& pc) {
             pc.files["SONG.BIN"] = repeatTuneImage();
             pc.unreadable["SONG.BIN"] = 5;
         },
         "FMTUNE: SONG.BIN: cannot read: access denied\r\n"},
        {"TooLarge",
         [](SimulatedPc& pc) {
             std::vector<uint8_t> image = repeatTuneImage();
             image.resize(pc.tuneFileSpace.size() + 1);
             pc.files["SONG.BIN"] = image;
         },
         "FMTUNE: SONG.BIN: too large: a tune file may have at most 17000 bytes\r\n"},
        {"NoMemory",
         [](SimulatedPc& pc) {
             pc.files["SONG.BIN"] = repeatTuneImage();
             pc.memoryAvailable = false;
         },
         "FMTUNE: SONG.BIN: not enough memory to read a tune file\r\n"},
        {"Corrupt", [](SimulatedPc& pc) { pc.files["SONG.BIN"] = corruptTuneImage(); },
         "FMTUNE: SONG.BIN: pattern 0: line record at offset 0x1b runs past the block\r\n"},
        {"Console",
         [](SimulatedPc& pc) {
             pc.commandTail = " CON";
             pc.devices.insert("CON");
         },
         "FMTUNE: CON: a device, not a tune file\r\n"},
        {"NullDeviceWithAPath",
         [](SimulatedPc& pc) {
             pc.commandTail = " C:\\NUL";
             pc.devices.insert("C:\\NUL");
         },
         "FMTUNE: C:\\NUL: a device, not a tune file\r\n"},
        {"NotATune", [](SimulatedPc& pc) { pc.files["SONG.BIN"] = std::vector<uint8_t>(40, 0x41); },
         "FMTUNE: SONG.BIN: version byte at offset 0x10 is 0x41, not 0x21\r\n"},
    };
}

TEST_F(TuneFileTest, ABadFileIsNamedWithItsReasonAndNothingIsHooked) {
    for (const BadFile& bad : badFiles()) {
        SCOPED_TRACE(bad.name);
        SimulatedPc fresh;
        pc = fresh;
        programPlayer = TunePlayer();
        pc.commandTail = "  SONG.BIN  \r";
        bad.arrange(pc);
        EXPECT_EQ(programMain(), 1);
        EXPECT_EQ(pc.output, bad.message);
        EXPECT_FALSE(programPlayer.ready);
        expectUntouched();
    }
}

TEST_F(TuneFileTest, CommandLinesThatPlayNothing) {
    const struct {
        const char* tail;
        int status;
        const char* firstLine;
    } lines[] = {
        {" /?\r", 0, "usage: FMTUNE [FILE]\r\n"},
        {" A.BIN B.BIN\r", 1, "FMTUNE: one tune file at most\r\n"},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.tail);
        pc.output.clear();
        pc.commandTail = line.tail;
        EXPECT_EQ(programMain(), line.status);
        EXPECT_EQ(pc.output.rfind(line.firstLine, 0), 0u) << pc.output;
        // The usage says how large a tune file may be.
        EXPECT_NE(pc.output.find("at most 17000 bytes"), std::string::npos) << pc.output;
        expectUntouched();
    }
}

// Spaces, tabs or DOS's carriage return alone: the built-in tune, as without a command tail.
TEST_F(TuneFileTest, AnEmptyTailPlaysTheBuiltInTune) {
    pc.commandTail = " \t \r";
    pc.pressKey('q');
    EXPECT_EQ(programMain(), 0);
    EXPECT_EQ(pc.keyReads, 1u);
    EXPECT_EQ(pc.output, "");
    EXPECT_GT(pc.chipWrites.size(), 2u * 433u);
}

}  // namespace
