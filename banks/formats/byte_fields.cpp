/*
 * Does the searching, padding and formatting behind the text fields and the reports, working on
 * raw pointers whose sizes the caller vouches for.
 */
#include "banks/formats/byte_fields.h"

#include <algorithm>
#include <cstdio>

namespace banks {

Bytes readText(const uint8_t* p, size_t size) {
    const uint8_t* end = std::find(p, p + size, uint8_t{0});
    return Bytes(p, end);
}

bool writeText(uint8_t* p, size_t size, const Bytes& name) {
    // A name's own 0 byte would end it early: the field keeps what comes before.
    const auto nul = std::find(name.begin(), name.end(), uint8_t{0});
    const size_t length = static_cast<size_t>(nul - name.begin());
    // `size` must be at least 1, or size - 1 wraps. A 9-byte field keeps 8.
    const size_t kept = std::min(length, size - 1);
    std::fill(p, p + size, uint8_t{0});
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(kept), p);
    // Measured against the whole name, so one shortened by an inner 0 byte counts as cut too.
    return kept < name.size();
}

bool allZero(const uint8_t* p, size_t size) {
    return std::all_of(p, p + size, [](uint8_t b) { return b == 0; });
}

std::string hexByte(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

}  // namespace banks
