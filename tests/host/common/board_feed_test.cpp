// The live mix's two chips made one board's: what the audition chip's writes cost the link when
// no play owns the board.
#include <gtest/gtest.h>

#include <vector>

#include "chip/opl3_registers.h"
#include "host/common/live_output/board_feed.h"
#include "opl_link/board_reset.h"
#include "voice/opl3_layout.h"

namespace {

TappedWrite audition(uint64_t frame, uint16_t reg, uint8_t value) {
    TappedWrite write;
    write.frame = frame;
    write.reg = reg;
    write.value = value;
    write.kind = TappedWrite::Kind::Audition;
    return write;
}

// The audition chip opens with the player's reset, which the board got before: nothing of it is
// sent again, so that a slow link is not blamed for it. A note struck afterwards is.
TEST(BoardFeed, AnAuditionChipsLoadAfterTheBoardsResetSendsNothing) {
    const std::vector<LinkWrite> reset = boardResetWrites(LinkProtocol::Opl3);
    BoardFeed feed(reset);
    std::vector<BoardWrite> out;
    uint64_t frame = 0;
    for (const LinkWrite& write : reset) {
        feed.take(audition(frame++, write.reg, write.value), out);
    }
    EXPECT_TRUE(out.empty()) << out.size() << " writes sent";
    const uint16_t keys = opl3::channelRegister(opl3::keyBlockGroup, firstHalfOffset[0]);
    feed.take(audition(frame, keys, opl3::keyOnBit | 0x11), out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().write, (LinkWrite{keys, static_cast<uint8_t>(opl3::keyOnBit | 0x11)}));
    EXPECT_EQ(feed.board(keys), opl3::keyOnBit | 0x11);
}

}  // namespace
