// Building the check's reason texts without the C library, so the check stays freestanding.
#ifndef FMTUNE_PLAYER_TUNE_CHECK_TEXT_H
#define FMTUNE_PLAYER_TUNE_CHECK_TEXT_H

#include <stddef.h>
#include <stdint.h>

// Writes into `text`, cut to its `capacity`; with a capacity of 0 it writes nothing at all.
class ReasonText {
  public:
    ReasonText(char* text, size_t capacity) : text_(text), capacity_(capacity) {
        if (capacity_ > 0) {
            text_[0] = 0;
        }
    }
    // Out of line, like the rest: the check builds dozens of texts, and the DOS program carries
    // each copy of an inlined loop.
    ReasonText& operator<<(const char* text);
    ReasonText& decimal(uint32_t value);
    ReasonText& hex(uint32_t value);
    // Two hex digits without a prefix, the way rows and instruments are numbered: "0A".
    ReasonText& hex2(uint8_t value);
    // "1 byte" or "3 bytes".
    ReasonText& bytes(uint32_t count) {
        decimal(count);
        return *this << (count == 1 ? " byte" : " bytes");
    }

  private:
    void put(char c);
    char* text_;
    size_t capacity_;
    size_t length_ = 0;
};

#endif
