// How fast a link carries writes, and when a board falls behind. A serial byte is ten bits on
// the wire (start, eight data, stop), so 115200 baud carries 11520 bytes a second: 3840 writes
// on the Opl3 link, 73 within a tick of a tune at 52 ticks a second. A tick's writes leave
// together at the tick's time; when the bytes of one tick are still on the wire at the next
// tick's time, the board hears that tick late, and the ones after it until the link catches
// up. Nothing is dropped: the order is the chip's.
#ifndef FMTUNE_OPL_LINK_LINK_BUDGET_H
#define FMTUNE_OPL_LINK_LINK_BUDGET_H

#include <cstddef>
#include <cstdint>

#include "opl_link/link_protocol.h"

class LinkBudget {
  public:
    static constexpr unsigned bitsPerByte = 10;

    LinkBudget(uint32_t baud, LinkProtocol protocol) : baud_(baud), protocol_(protocol) {}

    // Seconds the wire takes for `writes` writes.
    double secondsFor(size_t writes) const {
        return static_cast<double>(writes * bytesPerWrite(protocol_) * bitsPerByte) / baud_;
    }

    // A tick's `writes`, due at `due` seconds of the stream's clock, go on the wire: when they
    // start (at `due`, or when the wire is free). True in `behind` when the wire was not free.
    double send(double due, size_t writes, bool& behind);

  private:
    uint32_t baud_;
    LinkProtocol protocol_;
    double freeAt_ = 0.0;
};

#endif
