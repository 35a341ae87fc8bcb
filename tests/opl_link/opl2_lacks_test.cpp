/*
 * Feeds short lists of register writes to the check that tells what a piece of music needs beyond
 * an OPL2. Order matters in each list, because a write to 0x105 sets the mode in which later
 * writes are read. The last test asks about single writes instead, with the mode passed in by
 * hand.
 */
#include "opl_link/opl2_lacks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opl_link/board_reset.h"

namespace {

Opl2Lacks lacksOf(const std::vector<LinkWrite>& writes) {
    Opl2Check check;
    for (const LinkWrite& write : writes) {
        check.see(write);
    }
    return check.lacks();
}

TEST(Opl2Check, ThePlayersResetAloneNeedsNoOpl3) {
    // The reset sweeps the second bank and turns the OPL3 mode on, but nothing sounds there.
    EXPECT_FALSE(lacksOf(boardResetWrites(LinkProtocol::Opl3)).any());
}

TEST(Opl2Check, FindsWhatOnlyAnOpl3Has) {
    struct Case {
        const char* name;
        std::vector<LinkWrite> writes;
        bool needsOpl3;
        std::string words;
    };
    // Bit 0x20 of a 0xB0-0xB8 register keys the note, so 0x31 in the second bank counts and 0x11
    // does not. Waveform 5 with the mode off keeps its low two bits, 5 & 3 = 1, which an OPL2 has.
    const Case cases[] = {
        {"a note in the second bank",
         {{0x105, 1}, {0x1B6, 0x31}},
         true,
         "no second register bank (notes on chip channels 10-18)"},
        {"the second bank keyed off", {{0x105, 1}, {0x1B6, 0x11}}, false, ""},
        {"a note in the first bank", {{0x105, 1}, {0x0B6, 0x31}}, false, ""},
        {"a four-operator pair", {{0x105, 1}, {0x104, 0x01}}, true, "no four-operator voices"},
        {"waveform 5 in OPL3 mode", {{0x105, 1}, {0x0E3, 0x05}}, true, "no waveforms 4-7"},
        {"waveform 5 with the OPL3 mode off reads as 1", {{0x0E3, 0x05}}, false, ""},
        {"waveform 3", {{0x105, 1}, {0x0E3, 0x03}}, false, ""},
        {"all three",
         {{0x105, 1}, {0x104, 0x08}, {0x0F5, 0x07}, {0x1B0, 0x20}},
         true,
         "no second register bank (notes on chip channels 10-18), no four-operator voices and "
         "no waveforms 4-7"},
    };
    for (const Case& c : cases) {
        const Opl2Lacks lacks = lacksOf(c.writes);
        EXPECT_EQ(lacks.any(), c.needsOpl3) << c.name;
        EXPECT_EQ(lacks.words(), c.words) << c.name;
    }
}

TEST(Opl2Check, TheLinkLeavesOutTheSecondBankAndTheUpperWaveforms) {
    EXPECT_TRUE(opl2Carries({0x0B0, 0x31}, true));
    EXPECT_FALSE(opl2Carries({0x1B0, 0x31}, true));
    // The mode register lies in the second bank itself, so it is left out even while the mode is
    // off.
    EXPECT_FALSE(opl2Carries({0x105, 0x01}, false));
    EXPECT_FALSE(opl2Carries({0x0E0, 0x04}, true));
    EXPECT_TRUE(opl2Carries({0x0E0, 0x04}, false));
    EXPECT_TRUE(opl2Carries({0x0E0, 0x03}, true));
    EXPECT_TRUE(opl3ModeAfter({0x105, 0x01}, false));
    EXPECT_FALSE(opl3ModeAfter({0x105, 0x00}, true));
    // 0x005 shares its low byte with 0x105 but is in the first bank, so the mode stays as it was.
    EXPECT_TRUE(opl3ModeAfter({0x005, 0x00}, true));
}

}  // namespace
