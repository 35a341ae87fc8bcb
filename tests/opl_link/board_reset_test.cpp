/*
 * Compares the writes boardResetWrites returns with those a player makes on reset, then checks
 * that the OPL2 list is the OPL3 list without registers from 0x100 up.
 */
#include "opl_link/board_reset.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/player_harness.h"
#include "tune/builtin_tune.h"

namespace {

TEST(BoardReset, IsThePlayersOwnResetWriteForWrite) {
    test_tune::PlayerHarness harness;
    harness.loadImage(std::vector<uint8_t>(builtinTuneImage, builtinTuneImage + builtinTuneSize));
    const std::vector<LinkWrite> board = boardResetWrites(LinkProtocol::Opl3);
    // Drops anything recorded during loading, so that only the reset's own writes are compared.
    harness.clearWrites();
    harness.player().reset();
    const std::vector<test_tune::Write>& player = harness.writes();
    ASSERT_EQ(board.size(), player.size());
    for (size_t i = 0; i < board.size(); ++i) {
        EXPECT_EQ(board[i].reg, player[i].reg) << i;
        EXPECT_EQ(board[i].value, player[i].value) << i;
    }
}

TEST(BoardReset, AnOpl2BoardGetsTheFirstBankAlone) {
    const std::vector<LinkWrite> opl3 = boardResetWrites(LinkProtocol::Opl3);
    std::vector<LinkWrite> firstBank;
    // Filtering keeps the order, so the OPL2 list must match in sequence too.
    for (const LinkWrite& write : opl3) {
        if (write.reg < 0x100) {
            firstBank.push_back(write);
        }
    }
    EXPECT_EQ(boardResetWrites(LinkProtocol::Opl2), firstBank);
    EXPECT_EQ(firstBank.size(), 214u + 3u);
}

}  // namespace
