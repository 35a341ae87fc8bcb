// What a board is sent before a play and after it, so that it starts from silence and is left
// silent whatever it played or however the play ended: every register the player's own reset
// writes, with the values it writes, in its order (the sweep of 0x20..0xF5 in both banks, then
// 0x001, 0x008, 0x0BD, 0x104, 0x105). A board on the Opl2 link gets the first bank's alone.
//
// Some OPL2 boards also take a reset of their own, asked for with `reset` on the command line:
// register 0xFF written with 165, after which the board needs 2 ms before it takes a write.
#ifndef FMTUNE_OPL_LINK_BOARD_RESET_H
#define FMTUNE_OPL_LINK_BOARD_RESET_H

#include <cstdint>
#include <vector>

#include "opl_link/link_protocol.h"

std::vector<LinkWrite> boardResetWrites(LinkProtocol protocol);

constexpr LinkWrite boardHardReset{0x0FF, 165};
constexpr uint32_t boardHardResetMicroseconds = 2000;

#endif
