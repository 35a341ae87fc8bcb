/*
 * Hands each piece of text to writeOutput with an explicit length, so the ending 0 byte is not
 * written.
 */
#include "host/dos/console_text.h"

#include "host/dos/platform.h"

namespace {
constexpr uint8_t maxDecimalDigits = 10;  // 4294967295
}  // namespace

void writeText(const char* text) {
    uint16_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    writeOutput(text, length);
}

void writeDecimal(uint32_t value) {
    char digits[maxDecimalDigits];
    uint8_t count = maxDecimalDigits;
    // Digits come lowest first, so they fill the array from its end: 407 leaves count at 7 and
    // writes 3 characters. Testing after the first pass makes 0 print as one digit.
    do {
        digits[--count] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    writeOutput(digits + count, static_cast<uint16_t>(maxDecimalDigits - count));
}

void writeLineEnd() {
    writeOutput("\r\n", 2);
}
