#include "opl_link/link_protocol.h"

namespace {

constexpr unsigned writeStart = 0x80;    // the top bit of a write's first byte, and of no other
constexpr unsigned secondBankShift = 2;  // A8 in byte 0
constexpr unsigned secondChipShift = 3;  // A9 in byte 0
constexpr unsigned secondChip = 0;       // fmtune drives one chip

}  // namespace

size_t encodeWrite(LinkProtocol protocol, LinkWrite write, uint8_t out[largestEncodedWrite]) {
    const uint8_t low = static_cast<uint8_t>(write.reg & 0xFF);
    if (protocol == LinkProtocol::Opl2) {
        out[0] = low;
        out[1] = write.value;
        return 2;
    }
    const unsigned bank = (write.reg >> 8) & 1u;
    out[0] = static_cast<uint8_t>(writeStart | (secondChip << secondChipShift) |
                                  (bank << secondBankShift) | ((low >> 6) & 0x03u));
    out[1] = static_cast<uint8_t>(((low & 0x3Fu) << 1) | (write.value >> 7));
    out[2] = static_cast<uint8_t>(write.value & 0x7Fu);
    return 3;
}

const char* protocolName(LinkProtocol protocol) {
    return protocol == LinkProtocol::Opl3 ? "opl3" : "opl2";
}
