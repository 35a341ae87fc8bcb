// Width changes the player means. Arithmetic on bytes happens in int; these say where a result is
// cut back to 8 or 16 bits (two's-complement wrap), and where a byte is read with its sign.
#ifndef FMTUNE_PLAYER_BYTE_WIDTH_H
#define FMTUNE_PLAYER_BYTE_WIDTH_H

#include <stdint.h>

constexpr uint8_t wrap8(int value) {
    return static_cast<uint8_t>(value);
}

constexpr uint16_t wrap16(int value) {
    return static_cast<uint16_t>(value);
}

constexpr int8_t asSignedByte(uint8_t value) {
    return static_cast<int8_t>(value);
}

constexpr uint8_t asUnsignedByte(int8_t value) {
    return static_cast<uint8_t>(value);
}

// Two 4-bit fields packed in one byte.
constexpr uint8_t lowNibble(uint8_t value) {
    return static_cast<uint8_t>(value & 0x0F);
}

constexpr uint8_t highNibble(uint8_t value) {
    return static_cast<uint8_t>(value >> 4);
}

#endif
