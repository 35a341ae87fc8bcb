// A serial port (a USB serial adapter, an on-board UART, a pseudo-terminal in the tests) opened
// for a board: raw, eight data bits, no parity, one stop bit, no flow control, at the speed
// asked, with the port's own settings put back when it closes. Writes never block for long: a
// port that takes no byte for `stallSeconds`, or that fails a write (an adapter pulled out gives
// EIO or ENXIO), is gone, and says why in words.
#ifndef FMTUNE_HOST_NATIVE_DEVICES_SERIAL_PORT_H
#define FMTUNE_HOST_NATIVE_DEVICES_SERIAL_PORT_H

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "outcome/refusal.h"

class SerialPort {
  public:
    static constexpr int stallSeconds = 2;

    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    Refusal open(const std::string& path, uint32_t baud);
    // All of `bytes`, or false once the port is gone.
    bool write(const uint8_t* bytes, size_t count);
    // Waits until what was written has left the port.
    void drain();
    // The port's settings back as they were, and closed.
    void close();

    bool gone() const { return !goneReason_.empty(); }
    const std::string& goneReason() const { return goneReason_; }
    const std::string& path() const { return path_; }

  private:
    int fd_ = -1;
    std::string path_;
    termios saved_{};
    bool restore_ = false;
    std::string goneReason_;
};

#endif
