/*
 * Gathers serial bytes until a write is complete, then rebuilds its register and value; count_
 * carries an unfinished write from one call to the next.
 */
#include "opl_link/link_decoder.h"

bool LinkDecoder::feed(uint8_t byte, LinkWrite& out) {
    if (protocol_ == LinkProtocol::Opl2) {
        bytes_[count_++] = byte;
        if (count_ < 2) {
            return false;
        }
        count_ = 0;
        out = {bytes_[0], bytes_[1]};
        return true;
    }
    const bool start = (byte & 0x80u) != 0;
    if (start) {
        stray_ += count_;  // a write cut short
        count_ = 0;
    } else if (count_ == 0) {
        ++stray_;
        return false;
    }
    bytes_[count_++] = byte;
    if (count_ < 3) {
        return false;
    }
    count_ = 0;
    if ((bytes_[0] & 0x08u) != 0) {
        ++secondChip_;
        return false;
    }
    // Bytes 0x86 0x41 0x05 give bank 1 and low 0x80 | 0x20 = 0xA0, so register 0x1A0, with value
    // 0x80 | 0x05 = 0x85.
    const unsigned bank = (bytes_[0] >> 2) & 1u;
    const unsigned low = ((bytes_[0] & 0x03u) << 6) | ((bytes_[1] >> 1) & 0x3Fu);
    out.reg = static_cast<uint16_t>((bank << 8) | low);
    out.value = static_cast<uint8_t>(((bytes_[1] & 1u) << 7) | (bytes_[2] & 0x7Fu));
    return true;
}
