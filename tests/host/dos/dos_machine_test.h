// A fixture that runs the DOS program's host sources on a fresh simulated PC, with the
// program's globals as DOS leaves them before the main function: all zero.
#ifndef FMTUNE_TESTS_HOST_DOS_DOS_MACHINE_TEST_H
#define FMTUNE_TESTS_HOST_DOS_DOS_MACHINE_TEST_H

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "host/dos/program_driver.h"
#include "host/dos/program_player.h"
#include "host/dos/tick_timer.h"
#include "tests/host/dos/simulated_pc.h"

std::ostream& operator<<(std::ostream& out, const PortAccess& access);
std::ostream& operator<<(std::ostream& out, const ChipWrite& write);
std::ostream& operator<<(std::ostream& out, const FarPointer& pointer);

// The register writes a player makes, in order, for comparison with what reached the chip.
struct WriteRecorder {
    std::vector<ChipWrite> writes;
    static void record(void* context, uint16_t reg, uint8_t value) {
        static_cast<WriteRecorder*>(context)->writes.push_back({reg, value});
    }
};

// The program's own write before it loads a tune: OPL3 mode on, so that the reset that load ends
// with reaches the second bank of a chip that another program left in OPL2 mode.
constexpr ChipWrite openingModeWrite{0x105, 0x01};

class DosMachineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SimulatedPc::current = &pc;
        programPlayer = TunePlayer();
        tuneRepeated = 0;
        savedTimerByte = 0;
        savedTimerVector = FarPointer{0, 0};
        breakRequested = 0;
    }
    void TearDown() override {
        EXPECT_EQ(pc.faults, std::vector<std::string>{});
        SimulatedPc::current = nullptr;
    }

    SimulatedPc pc;
};

#endif
