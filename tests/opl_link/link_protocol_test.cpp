/*
 * Checks the bytes encodeWrite produces for both protocols, then feeds them to LinkDecoder to see
 * that the same writes return. The last test drops a byte and checks that decoding picks up again
 * at the next write.
 */
#include "opl_link/link_protocol.h"

#include <gtest/gtest.h>

#include <vector>

#include "opl_link/link_decoder.h"

namespace {

// Returns only the count of bytes encodeWrite reports, as the buffer is sized for the largest
// write.
std::vector<uint8_t> encoded(LinkProtocol protocol, LinkWrite write) {
    uint8_t bytes[largestEncodedWrite];
    const size_t count = encodeWrite(protocol, write, bytes);
    return {bytes, bytes + count};
}

TEST(LinkProtocol, Opl3WritesAreThreeBytesWithTheirFieldsWhereTheBoardReadsThem) {
    struct Case {
        LinkWrite write;
        std::vector<uint8_t> bytes;
    };
    // For register 0x1F5 and value 0xFF, byte 0 is 0x80 + 4 for the second bank + 3 for register
    // bits 7..6, or 0x87. Byte 1 is 0x35 << 1 plus value bit 7, or 0x6B, and byte 2 is the low
    // seven bits, 0x7F.
    const Case cases[] = {
        {{0x0BD, 0x00}, {0x82, 0x7A, 0x00}},  // bits 7..6 of BD are 2; 0x3D << 1
        {{0x105, 0x01}, {0x84, 0x0A, 0x01}},  // A8 set for the second bank
        {{0x1F5, 0xFF}, {0x87, 0x6B, 0x7F}},  // value bit 7 into byte 1's low bit
        {{0x020, 0x80}, {0x80, 0x41, 0x00}}, {{0x0FF, 0xA5}, {0x83, 0x7F, 0x25}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encoded(LinkProtocol::Opl3, c.write), c.bytes) << std::hex << c.write.reg;
    }
}

TEST(LinkProtocol, Opl2WritesAreTheRegisterAndTheValue) {
    EXPECT_EQ(encoded(LinkProtocol::Opl2, {0x0B3, 0x2A}), (std::vector<uint8_t>{0xB3, 0x2A}));
    EXPECT_EQ(encoded(LinkProtocol::Opl2, {0x0FF, 0xA5}), (std::vector<uint8_t>{0xFF, 0xA5}));
}

TEST(LinkProtocol, EveryWriteComesBackThroughTheDecoderAndOnlyItsFirstByteStarts) {
    for (LinkProtocol protocol : {LinkProtocol::Opl3, LinkProtocol::Opl2}) {
        LinkDecoder decoder(protocol);
        const unsigned registers = protocol == LinkProtocol::Opl3 ? 0x200 : 0x100;
        for (unsigned reg = 0; reg < registers; ++reg) {
            // Steps of 0x11 give 16 values, from 0x00 to 0xFF, in which every bit is seen both
            // clear and set.
            for (unsigned value = 0; value < 0x100; value += 0x11) {
                const LinkWrite write{static_cast<uint16_t>(reg), static_cast<uint8_t>(value)};
                const std::vector<uint8_t> bytes = encoded(protocol, write);
                LinkWrite got;
                for (size_t i = 0; i + 1 < bytes.size(); ++i) {
                    ASSERT_FALSE(decoder.feed(bytes[i], got));
                    // OPL2 bytes carry no start mark: register 0xFF with value 0xA5 has the top
                    // bit set in both.
                    if (protocol == LinkProtocol::Opl3) {
                        ASSERT_EQ((bytes[i] & 0x80) != 0, i == 0);
                    }
                }
                ASSERT_TRUE(decoder.feed(bytes.back(), got));
                ASSERT_EQ(got, write);
            }
        }
        EXPECT_EQ(decoder.stray(), 0u);
    }
}

TEST(LinkDecoder, FindsTheNextWriteAfterALostByte) {
    LinkDecoder decoder(LinkProtocol::Opl3);
    std::vector<uint8_t> bytes = encoded(LinkProtocol::Opl3, {0x0A0, 0x57});
    // The stream is now 82 57 86 66 31. The top bit of 0x86 starts a new write, so 0x82 and 0x57
    // are the two strays.
    bytes.erase(bytes.begin() + 1);  // a byte lost on the wire
    const std::vector<uint8_t> next = encoded(LinkProtocol::Opl3, {0x1B3, 0x31});
    bytes.insert(bytes.end(), next.begin(), next.end());
    std::vector<LinkWrite> writes;
    LinkWrite got;
    for (uint8_t byte : bytes) {
        if (decoder.feed(byte, got)) {
            writes.push_back(got);
        }
    }
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], (LinkWrite{0x1B3, 0x31}));
    EXPECT_EQ(decoder.stray(), 2u);
}

}  // namespace
