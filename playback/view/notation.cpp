/*
 * Formats a tune's numbers as text, hex through one helper that keeps the low byte, decimal
 * otherwise.
 */
#include "playback/view/notation.h"

#include <cstdio>

namespace {

std::string hex2(unsigned value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

}  // namespace

std::string rowText(unsigned row) {
    return hex2(row);
}

std::string instrumentText(unsigned instrument) {
    return hex2(instrument);
}

std::string patternText(int pattern) {
    return pattern < 0 ? std::string("-") : std::to_string(pattern);
}

std::string channelText(unsigned index) {
    return std::to_string(index + 1);
}

std::string orderEntryText(uint8_t entry) {
    // Bit 7 marks a jump, the rest is its target: 0x82 gives ">2", 0x0A gives "10".
    const unsigned target = entry & 0x7Fu;
    return (entry & 0x80) != 0 ? ">" + std::to_string(target) : std::to_string(target);
}
