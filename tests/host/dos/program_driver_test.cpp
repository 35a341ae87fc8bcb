#include "host/dos/program_driver.h"

#include <algorithm>

#include "tests/host/dos/dos_machine_test.h"
#include "tests/host/dos/repeat_tune.h"
#include "tests/support/tune_image_builder.h"
#include "tune/builtin_tune.h"

namespace {

class ProgramDriverTest : public DosMachineTest {
  protected:
    // One timer interrupt between two passes of the main loop, and `atInterrupt` after each.
    void tickOncePerPass(std::function<void(unsigned)> atInterrupt = nullptr) {
        pc.afterKeyTest = [this, atInterrupt] {
            pc.raiseTimerInterrupt();
            if (atInterrupt) {
                atInterrupt(pc.programTimerInterrupts);
            }
        };
    }

    // What the chip must get: the opening mode write, then what the core writes for loading
    // `image`, `ticks` ticks and the final reset.
    static std::vector<ChipWrite> coreWrites(const uint8_t* image, unsigned ticks) {
        WriteRecorder core;
        core.writes.push_back(openingModeWrite);
        TunePlayer reference;
        reference.load(image, &WriteRecorder::record, &core);
        for (unsigned i = 0; i < ticks; ++i) {
            reference.tick();
        }
        reference.reset();
        return core.writes;
    }

    // The first tick on which the core reports the repeat, or 0 within `limit` ticks.
    static unsigned repeatingTick(const uint8_t* image, unsigned limit) {
        TunePlayer reference;
        reference.load(image, nullptr, nullptr);
        for (unsigned tick = 1; tick <= limit; ++tick) {
            if (reference.tick()) {
                return tick;
            }
        }
        return 0;
    }

    // The machine as the program must leave it, whichever way playback ended.
    void expectMachinePutBack() {
        EXPECT_EQ(pc.vector(8), SimulatedPc::biosTimerHandler);
        EXPECT_EQ(pc.timerMode, 0x36);
        EXPECT_EQ(pc.timerCount, 0xFFFFu);
        EXPECT_TRUE(pc.interruptsEnabled);
    }

    // The chip's last 433 writes are the reset's, and no tick came after them.
    void expectChipResetLast() {
        WriteRecorder resetOnly;
        TunePlayer silent;
        silent.writeRegister = &WriteRecorder::record;
        silent.writeContext = &resetOnly;
        silent.reset();
        ASSERT_GE(pc.chipWrites.size(), resetOnly.writes.size());
        const std::vector<ChipWrite> tail(pc.chipWrites.end() - resetOnly.writes.size(),
                                          pc.chipWrites.end());
        EXPECT_EQ(tail, resetOnly.writes);
    }

    std::vector<uint8_t> repeatTune = repeatTuneImage();
};

TEST_F(ProgramDriverTest, TheWholeProgramSendsTheChipWhatTheCoreWrites) {
    const unsigned limit = 52 * 60 * 60;  // an hour of ticks
    const unsigned repeatsOn = repeatingTick(builtinTuneImage, limit);
    ASSERT_NE(repeatsOn, 0u) << "the built-in tune does not repeat within an hour";
    tickOncePerPass([this, limit](unsigned ticks) {
        if (ticks == limit) {
            pc.pressKey('x');
        }
    });

    EXPECT_EQ(programMain(), 0);

    // It ended on the first pass after the tick that reported the repeat, reading no key.
    EXPECT_EQ(pc.programTimerInterrupts, repeatsOn);
    EXPECT_EQ(pc.keyReads, 0u);
    EXPECT_EQ(pc.chipWrites, coreWrites(builtinTuneImage, repeatsOn));
    expectMachinePutBack();
    expectChipResetLast();
}

TEST_F(ProgramDriverTest, LoadWritesComeBeforeTheTimerAndResetWritesAfterIt) {
    tickOncePerPass();
    EXPECT_EQ(playTune(repeatTune.data()), 0);
    const auto timerAccess = [](const PortAccess& access) {
        return access.port == 0x43 || access.port == 0x40;
    };
    const auto firstTimer = std::find_if(pc.ports.begin(), pc.ports.end(), timerAccess);
    const auto lastTimer = std::find_if(pc.ports.rbegin(), pc.ports.rend(), timerAccess).base();
    // The chip got OPL3 mode and the 433 writes of load before the timer was touched and those
    // of the final reset after it was put back.
    EXPECT_EQ(firstTimer - pc.ports.begin(), 6 * (1 + 433));
    EXPECT_EQ(pc.ports.end() - lastTimer, 6 * 433);
}

TEST_F(ProgramDriverTest, AKeyBeforeTheRepeatEndsPlaybackAndOnlyOneCharacterIsRead) {
    tickOncePerPass([this](unsigned ticks) {
        if (ticks == 10) {
            pc.pressKey('a');
            pc.pressKey('b');
        }
    });
    EXPECT_EQ(playTune(repeatTune.data()), 0);
    EXPECT_EQ(pc.keyReads, 1u);
    EXPECT_EQ(pc.keys, std::deque<uint8_t>{'b'});
    // The pass that finds the keys lets one more interrupt in before it reads.
    EXPECT_EQ(pc.programTimerInterrupts, 11u);
    EXPECT_EQ(pc.chipWrites, coreWrites(repeatTune.data(), 11));
    expectMachinePutBack();
    expectChipResetLast();
}

TEST_F(ProgramDriverTest, AKeyWaitingWhenTheTuneRepeatsIsLeftUnread) {
    // A tune whose first line jumps on: its first tick comes back to order position 0.
    test_tune::Tune tune;
    tune.patterns = {{0, {{0, {{0, -1, -1, 13, 0}}}}}};
    const std::vector<uint8_t> image = test_tune::encodeTune(tune);
    ASSERT_EQ(repeatingTick(image.data(), 1), 1u);
    // The key waits from the start, and the first interrupt falls due while the service is
    // being installed, so the loop's first pass finds both the flag and the key.
    pc.pressKey('q');
    pc.afterCountLoaded = [this] {
        if (pc.loadedCounts.size() == 1) {
            pc.raiseTimerInterrupt();
        }
    };
    EXPECT_EQ(playTune(image.data()), 0);
    EXPECT_EQ(pc.programTimerInterrupts, 1u);
    EXPECT_EQ(pc.keyTests, 0u);
    EXPECT_EQ(pc.keyReads, 0u);
    EXPECT_EQ(pc.keys, std::deque<uint8_t>{'q'});
    expectMachinePutBack();
    expectChipResetLast();
}

TEST_F(ProgramDriverTest, BreakKeysEndPlaybackThroughTheOrdinaryPath) {
    struct BreakCase {
        const char* name;
        bool ctrlBreak;
    };
    for (const BreakCase c : {BreakCase{"Ctrl-C", false}, BreakCase{"Ctrl-Break", true}}) {
        SCOPED_TRACE(c.name);
        SimulatedPc machine;
        SimulatedPc::current = &machine;
        programPlayer = TunePlayer();
        tuneRepeated = 0;
        breakRequested = 0;
        machine.afterKeyTest = [&machine, c] {
            machine.raiseTimerInterrupt();
            if (machine.programTimerInterrupts == 20) {
                if (c.ctrlBreak) {
                    machine.pressCtrlBreak();
                } else {
                    machine.pressKey(0x03);
                }
            }
        };
        int status = -1;
        EXPECT_NO_THROW(status = playTune(repeatTune.data())) << "DOS ended the program";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(machine.programTimerInterrupts, 21u);
        EXPECT_EQ(machine.keyReads, 0u);
        EXPECT_TRUE(machine.keys.empty());
        EXPECT_EQ(machine.vector(8), SimulatedPc::biosTimerHandler);
        EXPECT_EQ(machine.timerCount, 0xFFFFu);
        EXPECT_EQ(machine.chipWrites, coreWrites(repeatTune.data(), 21));
        EXPECT_EQ(machine.faults, std::vector<std::string>{});
    }
    SimulatedPc::current = &pc;
}

TEST_F(ProgramDriverTest, ARejectedImagePlaysNothingAndStillEndsCleanly) {
    std::vector<uint8_t> wrongVersion = repeatTune;
    wrongVersion[16] = 0x20;
    tickOncePerPass([this](unsigned ticks) {
        if (ticks == 30) {
            pc.pressKey(' ');
        }
    });
    EXPECT_EQ(playTune(wrongVersion.data()), 0);
    EXPECT_EQ(pc.chipWrites, std::vector<ChipWrite>{openingModeWrite});
    EXPECT_EQ(pc.loadedCounts, (std::vector<uint32_t>{0xFFFF, 0xFFFF}));
    EXPECT_EQ(pc.endOfInterrupts, 31u);
    EXPECT_EQ(pc.keyReads, 1u);
    expectMachinePutBack();
}

}  // namespace
