// Where a board is and how to speak to it, as --opl names it:
//   serial:DEVICE[,BAUD][,PROTOCOL][,both][,reset]
// after the device, in any order: the speed in baud (115200 when left out), the protocol (opl3,
// the default, or opl2), `both` to hear the software chip as well as the board, and `reset` to
// send the OPL2 boards' own reset before the silencing writes.
#ifndef FMTUNE_OPL_LINK_LINK_ADDRESS_H
#define FMTUNE_OPL_LINK_LINK_ADDRESS_H

#include <cstdint>
#include <string>

#include "opl_link/link_protocol.h"
#include "outcome/refusal.h"

struct LinkAddress {
    std::string device;
    uint32_t baud = defaultLinkBaud;
    LinkProtocol protocol = LinkProtocol::Opl3;
    bool alsoSoftware = false;
    bool hardReset = false;
};

// The address in `text`; a refusal that says what is wrong with it.
Refusal parseLinkAddress(const std::string& text, LinkAddress& out);

#endif
