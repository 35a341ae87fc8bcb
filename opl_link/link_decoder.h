// A board's side of the link, as far as a test needs it: bytes in, the register writes they
// carry out, in order. Opl3 bytes are read as a board reads them: a byte with its top bit set
// starts a write, and data bytes with no write to belong to are dropped (counted as stray);
// Opl2 bytes are taken two at a time.
#ifndef FMTUNE_OPL_LINK_LINK_DECODER_H
#define FMTUNE_OPL_LINK_LINK_DECODER_H

#include <cstddef>
#include <cstdint>

#include "opl_link/link_protocol.h"

class LinkDecoder {
  public:
    explicit LinkDecoder(LinkProtocol protocol) : protocol_(protocol) {}

    // True when `byte` completes a write, which is then in `out`.
    bool feed(uint8_t byte, LinkWrite& out);
    // Bytes read past: data bytes before any start, or a start cut short by the next.
    size_t stray() const { return stray_; }
    // A second chip's writes (A9 set) have no place on one chip: counted and dropped.
    size_t secondChip() const { return secondChip_; }

  private:
    LinkProtocol protocol_;
    uint8_t bytes_[largestEncodedWrite] = {};
    size_t count_ = 0;
    size_t stray_ = 0;
    size_t secondChip_ = 0;
};

#endif
