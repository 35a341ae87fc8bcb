/*
 * Writes a number as lowercase hexadecimal after "0x", without leading zeros.
 */
#include "playback/logs/log_bytes.h"

#include <cstdio>

std::string hexText(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}
