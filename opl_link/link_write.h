// One register write as a board on a serial link gets it: the register number 0x000..0x1FF (bit
// 8 the chip's second bank) and the value.
#ifndef FMTUNE_OPL_LINK_LINK_WRITE_H
#define FMTUNE_OPL_LINK_LINK_WRITE_H

#include <cstdint>

struct LinkWrite {
    uint16_t reg = 0;
    uint8_t value = 0;

    bool operator==(const LinkWrite& other) const {
        return reg == other.reg && value == other.value;
    }
    bool operator!=(const LinkWrite& other) const { return !(*this == other); }
};

#endif
