/*
 * Installs and removes the program's timer interrupt on a simulated PC and checks what the machine
 * is left with: port traffic, channel 0's mode and count, and vector 8. Installing turns a tick
 * rate into a 16-bit count, programs the timer and saves the old vector. From then on an interrupt
 * ticks programPlayer, stores the result in tuneRepeated and acknowledges, in that order. Removal
 * puts the saved vector back and loads count 0xFFFF. Tests that build their own SimulatedPc must
 * point SimulatedPc::current at it first and back to pc afterwards.
 */
#include "host/dos/tick_timer.h"

#include "host/dos/opl_port.h"
#include "tests/host/dos/dos_machine_test.h"
#include "tests/host/dos/repeat_tune.h"

namespace {

using TickTimerTest = DosMachineTest;

TEST_F(TickTimerTest, InstallingAt52ProgramsCount22945AndHooksVector8) {
    installTickTimer(52);
    // The count is 1193182 / 52 = 22945.8, cut to 22945 = 0x59A1, so 0xA1 goes out before 0x59.
    // The low six bits of the status 0xB6 are the mode, 0x36.
    const std::vector<PortAccess> expected = {
        out(0x43, 0xE2), in(0x40, 0xB6),  // read back the mode the BIOS left
        out(0x43, 0x34), out(0x40, 0xA1), out(0x40, 0x59),
    };
    EXPECT_EQ(pc.ports, expected);
    EXPECT_EQ(pc.timerMode, 0x34);
    EXPECT_EQ(pc.timerCount, 22945u);
    EXPECT_EQ(pc.vector(8), SimulatedPc::tickEntry);
    EXPECT_EQ(savedTimerVector, SimulatedPc::biosTimerHandler);
    EXPECT_TRUE(pc.interruptsEnabled);
}

TEST_F(TickTimerTest, EveryRateGetsACountTheTimerTakes) {
    struct RateCase {
        uint32_t rate;
        uint16_t count;
    };
    // A count is 1193182 divided by the rate with the fraction dropped: 19 gives 62799, while 18
    // would need 66287, more than 16 bits hold. At the fast end 1193182 / 1193182 = 1 is raised to
    // 2.
    const RateCase cases[] = {
        {52, 22945},
        {50, 23863},
        {19, 62799},
        {6553, 182},
        {32767, 36},
        {397727, 3},
        // The rate generator takes no count below 2.
        {596591, 2},
        {1193182, 2},
        // Too slow for 16 bits: the slowest count.
        {18, 0xFFFF},
        {1, 0xFFFF},
        // Not a rate: no division, and the timer runs as the BIOS runs it.
        {0, 0xFFFF},
        {1193183, 0xFFFF},
        {0xFFFFFFFF, 0xFFFF},  // the -1 of a rejected tune image
    };
    for (const RateCase& c : cases) {
        EXPECT_EQ(timerCountFor(c.rate), c.count) << "rate " << c.rate;
    }
}

TEST_F(TickTimerTest, RatesOutsideTheTimerStillInstallATakenCount) {
    for (const uint32_t rate : {0u, 18u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(rate);
        installTickTimer(rate);
        // Checked before the removal, which loads 0xFFFF as well and would hide a wrong count from
        // the install.
        EXPECT_EQ(pc.timerCount, 0xFFFFu);
        EXPECT_EQ(pc.timerMode, 0x34);
        removeTickTimer();
    }
}

struct KeptModeCase {
    const char* machine;
    uint8_t modeFound;
    uint8_t modeLeft;
};

TEST_F(TickTimerTest, RemovalRestoresVector8AndLeavesTheClockPeriodicWithCountFFFF) {
    // A mode is kept only if it loads low then high byte, counts in binary and is mode 2 or 3 (7
    // is another coding of 3). Otherwise 0x36 is written: 0x16 fails on access, 0x37 on the BCD
    // bit, 0x30 and 0x38 on the mode.
    const KeptModeCase cases[] = {
        {"BIOS square wave", 0x36, 0x36},
        {"BIOS rate generator", 0x34, 0x34},
        {"square wave coded as mode 7", 0x3E, 0x3E},
        {"low byte access only", 0x16, 0x36},
        {"BCD count", 0x37, 0x36},
        {"one-shot mode 0", 0x30, 0x36},
        {"software strobe mode 4", 0x38, 0x36},
    };
    for (const KeptModeCase& c : cases) {
        SCOPED_TRACE(c.machine);
        SimulatedPc machine;
        SimulatedPc::current = &machine;
        machine.timerMode = c.modeFound;
        installTickTimer(52);
        machine.ports.clear();
        removeTickTimer();
        const std::vector<PortAccess> expected = {out(0x43, c.modeLeft), out(0x40, 0xFF),
                                                  out(0x40, 0xFF)};
        EXPECT_EQ(machine.ports, expected);
        EXPECT_EQ(machine.timerMode, c.modeLeft);
        EXPECT_EQ(machine.timerCount, 0xFFFFu);
        EXPECT_EQ(machine.vector(8), SimulatedPc::biosTimerHandler);
        EXPECT_TRUE(machine.interruptsEnabled);
        EXPECT_EQ(machine.faults, std::vector<std::string>{});
    }
    // The last pass's machine is already destroyed, so current must not keep pointing at it.
    SimulatedPc::current = &pc;
}

// An 8253 has no read-back: the byte read is part of the running count, whatever it is.
TEST_F(TickTimerTest, WithoutReadBackNoCountByteBecomesTheModeCommand) {
    for (unsigned low = 0; low < 256; ++low) {
        SCOPED_TRACE(low);
        SimulatedPc machine;
        SimulatedPc::current = &machine;
        machine.timerHasReadBack = false;
        machine.runningCount = static_cast<uint16_t>(0xA500 | low);
        installTickTimer(52);
        removeTickTimer();
        // Channel 0 loaded low byte then high byte, binary, in mode 2 or 3.
        EXPECT_EQ(machine.timerMode & 0x31, 0x30);
        // Bit 2 is set in modes 2 and 3 and in their codings 6 and 7, and clear in 0, 1, 4 and 5.
        EXPECT_NE(machine.timerMode & 0x04, 0);
        EXPECT_EQ(machine.timerCount, 0xFFFFu);
        EXPECT_EQ(machine.faults, std::vector<std::string>{});
    }
    SimulatedPc::current = &pc;
}

TEST_F(TickTimerTest, EachInterruptMakesOneTickThenSetsTheFlagThenAcknowledges) {
    const std::vector<uint8_t> image = repeatTuneImage();
    WriteRecorder core;
    TunePlayer reference;
    reference.load(image.data(), &WriteRecorder::record, &core);
    programPlayer.load(image.data(), writeOplPort, nullptr);
    installTickTimer(52);

    uint32_t ticksAtAcknowledge = 0;
    uint8_t flagAtAcknowledge = 0;
    // Samples both values at the moment of the acknowledge, which shows that the tick and the flag
    // came before it and not merely before the handler returned.
    pc.onEndOfInterrupt = [&] {
        ticksAtAcknowledge = programPlayer.tickCount;
        flagAtAcknowledge = tuneRepeated;
    };
    for (uint32_t tick = 1; tick <= repeat_tune::ticksUntilRepeat + 2; ++tick) {
        SCOPED_TRACE(tick);
        core.writes.clear();
        const bool repeated = reference.tick();
        EXPECT_EQ(repeated, tick >= repeat_tune::ticksUntilRepeat);
        const size_t portsBefore = pc.ports.size();
        pc.chipWrites.clear();
        tuneRepeated = 0x5A;  // so that the handler's write shows

        pc.raiseTimerInterrupt();

        EXPECT_EQ(programPlayer.tickCount, tick);
        EXPECT_EQ(pc.endOfInterrupts, tick);
        EXPECT_EQ(tuneRepeated, repeated ? 1 : 0);
        EXPECT_EQ(ticksAtAcknowledge, tick);
        EXPECT_EQ(flagAtAcknowledge, repeated ? 1 : 0);
        EXPECT_EQ(pc.chipWrites, core.writes);
        ASSERT_GT(pc.ports.size(), portsBefore);
        EXPECT_EQ(pc.ports.back(), out(0x20, 0x20));
        // Each chip write costs six port accesses, and the acknowledge is one more: a tick that
        // writes nothing makes exactly one access.
        EXPECT_EQ(pc.ports.size() - portsBefore, 6 * core.writes.size() + 1);
    }
    removeTickTimer();
    pc.raiseTimerInterrupt();
    EXPECT_EQ(pc.biosTimerInterrupts, 1u);
    EXPECT_EQ(programPlayer.tickCount, repeat_tune::ticksUntilRepeat + 2);
}

TEST_F(TickTimerTest, APlayerWithoutATuneTicksSilentlyAndNeverRepeats) {
    // The version byte sits at index 16, after sixteen fillers; 0x20 there makes the load reject
    // the image.
    const uint8_t wrongVersion[32] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x',
                                      'x', 'x', 'x', 'x', 'x', 'x', 'x', 0x20};
    programPlayer.load(wrongVersion, writeOplPort, nullptr);
    // The rejected image's rate of -1 becomes 0xFFFFFFFF, above the highest rate, and so gets the
    // slowest count.
    installTickTimer(static_cast<uint32_t>(static_cast<int32_t>(programPlayer.tickRate)));
    EXPECT_EQ(pc.timerCount, 0xFFFFu);
    for (unsigned i = 1; i <= 100; ++i) {
        tuneRepeated = 0x5A;
        pc.raiseTimerInterrupt();
        EXPECT_EQ(tuneRepeated, 0);
        EXPECT_EQ(pc.endOfInterrupts, i);
    }
    EXPECT_EQ(pc.chipWrites, std::vector<ChipWrite>{});
    removeTickTimer();
}

}  // namespace
