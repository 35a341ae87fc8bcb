// The two ways an OPL board on a serial port takes register writes.
//
// Opl3: three bytes a write, and only the first has its top bit set, so that a board that lost a
// byte finds the start of the next write again:
//   byte 0  1 | A9 << 3 | A8 << 2 | register bits 7..6     (A8 the register bank, A9 a second
//   byte 1  register bits 5..0 << 1 | value bit 7           chip, which fmtune never addresses)
//   byte 2  value bits 6..0
// Opl2: the register's low eight bits and the value, two plain bytes, for boards with one OPL2:
// they have no second bank to address, and no way to find the start of a write but the count.
#ifndef FMTUNE_OPL_LINK_LINK_PROTOCOL_H
#define FMTUNE_OPL_LINK_LINK_PROTOCOL_H

#include <cstddef>
#include <cstdint>

#include "opl_link/link_write.h"

enum class LinkProtocol : uint8_t { Opl3, Opl2 };

constexpr uint32_t defaultLinkBaud = 115200;
constexpr size_t largestEncodedWrite = 3;

constexpr size_t bytesPerWrite(LinkProtocol protocol) {
    return protocol == LinkProtocol::Opl3 ? 3 : 2;
}

// The bytes of one write into `out`; how many. An Opl2 write of a second-bank register keeps
// only the low eight bits: the caller leaves those out (opl2_lacks.h).
size_t encodeWrite(LinkProtocol protocol, LinkWrite write, uint8_t out[largestEncodedWrite]);

// The protocol's name as the command line spells it ("opl3", "opl2").
const char* protocolName(LinkProtocol protocol);

#endif
