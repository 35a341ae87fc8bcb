#include "host/native/terminal/key_input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// The settings to restore, kept where an exit handler can reach them.
struct SavedTerminal {
    int fd = -1;
    bool saved = false;
    termios settings{};
};
SavedTerminal savedTerminal;

void restoreTerminal() {
    if (savedTerminal.saved) {
        tcsetattr(savedTerminal.fd, TCSANOW, &savedTerminal.settings);
        savedTerminal.saved = false;
    }
}

bool inForeground(int fd) {
    return tcgetpgrp(fd) == getpgrp();
}

constexpr unsigned char escape = 0x1B;

}  // namespace

KeyInput::KeyInput(int fd) : fd_(fd) {
    termios settings{};
    // A background job must not touch the terminal: changing it or reading from it would stop the
    // job. It plays on and ends by repeat or signal.
    if (isatty(fd_) == 0 || tcgetattr(fd_, &settings) != 0) {
        return;
    }
    terminal_ = true;
    if (!inForeground(fd_)) {
        ended_ = true;
        return;
    }
    savedTerminal.fd = fd_;
    savedTerminal.settings = settings;
    savedTerminal.saved = true;
    static bool exitHandlerInstalled = false;
    if (!exitHandlerInstalled) {
        std::atexit(restoreTerminal);
        exitHandlerInstalled = true;
    }
    settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &settings);
}

KeyInput::~KeyInput() {
    restoreTerminal();
}

bool KeyInput::takeKey(int timeoutMs) {
    if (ended_) {
        if (timeoutMs > 0) {
            poll(nullptr, 0, timeoutMs);
        }
        return false;
    }
    pollfd input{fd_, POLLIN, 0};
    if (poll(&input, 1, timeoutMs) <= 0) {
        return false;
    }
    if ((input.revents & POLLNVAL) != 0) {
        ended_ = true;
        return false;
    }
    unsigned char byte = 0;
    const ssize_t got = read(fd_, &byte, 1);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
        ended_ = true;
        return false;
    }
    if (got < 0) {
        return false;
    }
    if (terminal_ && byte == escape) {
        // The rest of a key's escape sequence arrives together with its first byte.
        unsigned char rest[16];
        if (poll(&input, 1, 0) > 0 && (input.revents & POLLIN) != 0) {
            (void)read(fd_, rest, sizeof rest);
        }
    }
    return true;
}
