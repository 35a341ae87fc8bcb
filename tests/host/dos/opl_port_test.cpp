/*
 * Checks writeOplPort at two levels: the exact port accesses, and the register writes the
 * simulated chip makes of them. Single writes are compared with a hand-written sequence, and a
 * whole tune load with the same load recorded straight from the core.
 */
#include "host/dos/opl_port.h"

#include "chip/opl3_registers.h"
#include "tests/host/dos/dos_machine_test.h"

namespace {

using OplPortTest = DosMachineTest;

struct OplCase {
    uint16_t reg;
    uint8_t value;
    uint16_t indexPort;
    uint8_t index;
};

TEST_F(OplPortTest, OneWriteIsIndexDelayDataThenThreeDelays) {
    const OplCase cases[] = {
        {0x0BD, 0x00, 0x388, 0xBD},
        {0x105, 0x01, 0x38A, 0x05},
        {0x1F5, 0x3C, 0x38A, 0xF5},
        {0x020, 0xFF, 0x388, 0x20},
        {0x100, 0x80, 0x38A, 0x00},
        // Bits 9..15 of the register number play no part.
        {0x2BD, 0x7E, 0x388, 0xBD},
        {0xFFA0, 0x11, 0x38A, 0xA0},
    };
    for (const OplCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "register " << std::hex << c.reg);
        pc.ports.clear();
        pc.chipWrites.clear();
        writeOplPort(nullptr, c.reg, c.value);
        const std::vector<PortAccess> expected = {
            out(c.indexPort, c.index),
            in(0x388, 0x00),
            out(static_cast<uint16_t>(c.indexPort + 1), c.value),
            in(0x388, 0x00),
            in(0x388, 0x00),
            in(0x388, 0x00),
        };
        EXPECT_EQ(pc.ports, expected);
        // Nine bits survive the mask, so 0xFFA0 must arrive as 0x1A0: bank 1, index 0xA0.
        const ChipWrite reached = {static_cast<uint16_t>(c.reg & (opl3::registerCount - 1)),
                                   c.value};
        EXPECT_EQ(pc.chipWrites, std::vector<ChipWrite>{reached});
    }
}

// The chip model checks the delays between back-to-back writes across both banks.
TEST_F(OplPortTest, LoadingATuneReachesTheChipWriteForWrite) {
    const uint8_t image[] = {
        'f', 'm', 't', 'u', 'n',  'e',  ' ',  'e',  'm',  'p',  't',  'y',
        ' ', ' ', ' ', ' ', 0x21, 0x06, 0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF,
    };
    WriteRecorder core;
    TunePlayer reference;
    reference.load(image, &WriteRecorder::record, &core);
    // A refused image would write nothing, and the comparisons below would then pass on two empty
    // lists.
    ASSERT_TRUE(reference.ready);
    programPlayer.load(image, writeOplPort, nullptr);
    EXPECT_EQ(pc.chipWrites, core.writes);
    // Each register write costs six accesses: the index, one delay read, the data and three delay
    // reads.
    EXPECT_EQ(pc.ports.size(), 6 * core.writes.size());
}

}  // namespace
