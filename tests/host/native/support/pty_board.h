// A board on a serial link, as the tests have it: a pseudo-terminal whose far end fmtune opens
// as its serial port, read here on a thread, every chunk of bytes stamped with the moment it
// arrived. Closing it is a board pulled out.
#ifndef FMTUNE_TESTS_HOST_NATIVE_SUPPORT_PTY_BOARD_H
#define FMTUNE_TESTS_HOST_NATIVE_SUPPORT_PTY_BOARD_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "opl_link/link_decoder.h"

class PtyBoard {
  public:
    using Clock = std::chrono::steady_clock;
    struct Arrival {
        uint8_t byte;
        Clock::time_point at;
    };

    PtyBoard();
    ~PtyBoard();
    PtyBoard(const PtyBoard&) = delete;
    PtyBoard& operator=(const PtyBoard&) = delete;

    // The device fmtune is to open.
    const std::string& device() const { return device_; }
    std::vector<Arrival> arrivals() const;
    size_t count() const;
    // Waits until at least `bytes` have come, or the deadline; true if they did.
    bool waitFor(size_t bytes, std::chrono::seconds deadline = std::chrono::seconds(60)) const;
    // The board goes away.
    void unplug();

  private:
    void read();

    int master_ = -1;
    std::string device_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Arrival> arrivals_;
};

// What a board decodes from the bytes it has been sent, in order.
std::vector<LinkWrite> decodedWrites(const PtyBoard& board,
                                     LinkProtocol protocol = LinkProtocol::Opl3);

// `fmtune trace ARGS` (with --play: from the load to the end) as writes, each with its tick.
struct TracedWrite {
    uint32_t tick;
    LinkWrite write;
};
std::vector<TracedWrite> tracedWrites(const std::vector<std::string>& args);

// `err` without the one notice a busy machine may add to a play on this board: a tick held back
// more than the link allows has the link said to be too slow for the ticks (a line of its own,
// said once; the tests at a slow baud rate ask for it). What else fmtune said stays.
std::string withoutSlowLinkNotice(const std::string& err, const std::string& device);

#endif
