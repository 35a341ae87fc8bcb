/*
 * Builds a reason in a fixed buffer; every append ends in put, the one place that checks the
 * capacity, so long text is cut short.
 */
#include "player/tune_check_text.h"

namespace {
constexpr uint8_t maxDecimalDigits = 10;  // 4294967295
constexpr int nibbleBits = 4;
constexpr int topNibbleShift = 28;
}  // namespace

void ReasonText::put(char c) {
    // One byte stays reserved for the terminator; characters that no longer fit are dropped
    // silently.
    if (length_ + 1 < capacity_) {
        text_[length_++] = c;
        text_[length_] = 0;
    }
}

ReasonText& ReasonText::operator<<(const char* text) {
    while (*text != 0) {
        put(*text++);
    }
    return *this;
}

ReasonText& ReasonText::decimal(uint32_t value) {
    char digits[maxDecimalDigits];
    uint8_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    // The digits were stored lowest first, 120 as 0, 2, 1, so they go out backwards.
    while (count > 0) {
        put(digits[--count]);
    }
    return *this;
}

ReasonText& ReasonText::hex2(uint8_t value) {
    put("0123456789ABCDEF"[value >> nibbleBits]);
    put("0123456789ABCDEF"[value & 15]);
    return *this;
}

ReasonText& ReasonText::hex(uint32_t value) {
    *this << "0x";
    int shift = topNibbleShift;
    // Skips leading zeros but keeps the last digit: 0x1a0 starts at shift 8, and 0 gives 0x0.
    while (shift > 0 && (value >> shift) == 0) {
        shift -= nibbleBits;
    }
    for (; shift >= 0; shift -= nibbleBits) {
        put("0123456789abcdef"[(value >> shift) & 15]);
    }
    return *this;
}
