// The fields bank files are made of, read and written with their widths, byte orders and signs
// spelled out: little- and big-endian words, signed bytes and words, and the fixed-size text
// fields that end at their first 0 byte.
#ifndef FMTUNE_BANKS_BYTE_FIELDS_H
#define FMTUNE_BANKS_BYTE_FIELDS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "authoring/tune_model.h"

namespace banks {

using authoring::Bytes;

inline uint16_t readLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint16_t readBe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint32_t readLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
// Two's complement readings, written out so that they do not lean on the conversion rules.
inline int signedByte(uint8_t byte) {
    return byte < 0x80 ? byte : byte - 0x100;
}
inline int signedWord(uint16_t word) {
    return word < 0x8000 ? word : word - 0x10000;
}
// The low 8 or 16 bits of a value, as a signed field of that width stores it.
inline uint8_t byteOf(int value) {
    return static_cast<uint8_t>(static_cast<unsigned>(value) & 0xFFu);
}
inline uint16_t wordOf(int value) {
    return static_cast<uint16_t>(static_cast<unsigned>(value) & 0xFFFFu);
}

inline void writeLe16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>(value >> 8);
}
inline void writeBe16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value & 0xFF);
}
inline void writeLe32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
    }
}

// A text field of `size` bytes: up to its first 0 byte or its end; what follows the 0 is left
// behind (files carry leftover bytes there).
Bytes readText(const uint8_t* p, size_t size);
// `name` into a field of `size` bytes, cut to size - 1 so that a 0 always ends it, 0-padded.
// Says whether it had to be cut.
bool writeText(uint8_t* p, size_t size, const Bytes& name);

// Whether `size` bytes at `p` are all zero.
bool allZero(const uint8_t* p, size_t size);

// "0x3F", for values a report quotes as stored.
std::string hexByte(uint8_t value);

}  // namespace banks

#endif
