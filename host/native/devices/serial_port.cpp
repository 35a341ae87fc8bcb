/*
 * Opens a terminal device in non-blocking raw mode and pushes bytes to it, waiting in poll while
 * its buffer is full. open looks the baud up first, then saves the device's settings, which close
 * puts back; the destructor goes through close as well. goneReason_ is the state they share: write
 * and drain set it on failure, nothing here clears it, and once it holds text write returns false
 * and drain returns at once.
 */
#include "host/native/devices/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

struct Speed {
    uint32_t baud;
    speed_t code;
};

// The speeds Linux's serial ports take by name.
constexpr Speed speeds[] = {
    {1200, B1200},       {2400, B2400},       {4800, B4800},       {9600, B9600},
    {19200, B19200},     {38400, B38400},     {57600, B57600},     {115200, B115200},
    {230400, B230400},   {460800, B460800},   {500000, B500000},   {576000, B576000},
    {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000},
    {4000000, B4000000},
};

// Exact matches only: 115200 gives B115200, while 100000 returns false and leaves code untouched.
bool speedCode(uint32_t baud, speed_t& code) {
    for (const Speed& speed : speeds) {
        if (speed.baud == baud) {
            code = speed.code;
            return true;
        }
    }
    return false;
}

}  // namespace

SerialPort::~SerialPort() {
    close();
}

Refusal SerialPort::open(const std::string& path, uint32_t baud) {
    speed_t code = B0;
    if (!speedCode(baud, code)) {
        return Refusal::because(std::to_string(baud) +
                                " baud is not a speed a serial port takes here (9600, 57600, "
                                "115200, 230400, 460800, 921600, 1000000, ...)");
    }
    path_ = path;
    // O_NONBLOCK makes a full buffer give EAGAIN, so that write can time the wait itself; O_NOCTTY
    // keeps the port from becoming the process's controlling terminal.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        return Refusal::because("cannot open " + path + ": " + std::strerror(errno));
    }
    if (tcgetattr(fd_, &saved_) != 0) {
        // Built before ::close, which may overwrite errno.
        const Refusal refusal =
            Refusal::because(path + " is not a serial port: " + std::strerror(errno));
        ::close(fd_);
        fd_ = -1;
        return refusal;
    }
    // Set before the settings change, so that close in the failure path below puts saved_ back
    // too.
    restore_ = true;
    termios raw = saved_;
    cfmakeraw(&raw);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
    raw.c_cflag |= CS8 | CLOCAL | CREAD;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    cfsetispeed(&raw, code);
    cfsetospeed(&raw, code);
    if (tcsetattr(fd_, TCSANOW, &raw) != 0) {
        const Refusal refusal =
            Refusal::because("cannot set " + path + " to " + std::to_string(baud) +
                             " baud: " + std::strerror(errno));
        close();
        return refusal;
    }
    return Refusal();
}

bool SerialPort::write(const uint8_t* bytes, size_t count) {
    if (fd_ < 0 || gone()) {
        return false;
    }
    size_t done = 0;
    while (done < count) {
        // A write may take only part: with 10 bytes asked and 4 taken, done is 4 and the next call
        // offers the other 6.
        const ssize_t wrote = ::write(fd_, bytes + done, count - done);
        if (wrote > 0) {
            done += static_cast<size_t>(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            goneReason_ = std::strerror(errno);
            return false;
        }
        pollfd ready{fd_, POLLOUT, 0};
        // The timeout starts anew at each wait, so a slow port that keeps taking some bytes is not
        // given up. An interrupted poll returns -1 and the loop tries the write again.
        const int polled = ::poll(&ready, 1, stallSeconds * 1000);
        if (polled == 0) {
            goneReason_ = "it took no bytes for " + std::to_string(stallSeconds) + " seconds";
            return false;
        }
        if (polled > 0 && (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 &&
            (ready.revents & POLLOUT) == 0) {
            goneReason_ = "it hung up";
            return false;
        }
    }
    return true;
}

void SerialPort::drain() {
    // What the port still holds, looked at until it is out, rather than tcdrain, which waits
    // for ever on a board that stopped taking bytes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(stallSeconds);
    while (fd_ >= 0 && !gone()) {
        int queued = 0;
        // A failed query ends the wait as an empty queue does, without marking the port gone.
        if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) {
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            goneReason_ = "it took no bytes for " + std::to_string(stallSeconds) + " seconds";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void SerialPort::close() {
    if (fd_ < 0) {
        return;
    }
    if (restore_) {
        // A port that went away takes no settings; there is nothing to put back then.
        tcsetattr(fd_, TCSANOW, &saved_);
        restore_ = false;
    }
    ::close(fd_);
    // Makes a later close, such as the destructor's, return at once.
    fd_ = -1;
}
