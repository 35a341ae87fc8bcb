/*
 * Plays the board at the far end of a serial link: a background thread drains the
 * pseudo-terminal's master side into a list of time-stamped bytes. Tests look at that list through
 * locked copies and counts, or poll it until enough has come. The free functions turn the bytes
 * into register writes and get the expected writes from a run of `fmtune trace`, so that the two
 * can be compared.
 */
#include "tests/host/native/support/pty_board.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "tests/host/native/support/fmtune_process.h"

PtyBoard::PtyBoard() {
    // Close-on-exec keeps the master out of the programs a test starts; a copy held there would
    // keep the link up after unplug().
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    device_ = ptsname(master_);
    // The master's side raw too, so that no byte is changed on its way to the test.
    termios raw{};
    tcgetattr(master_, &raw);
    cfmakeraw(&raw);
    tcsetattr(master_, TCSANOW, &raw);
    // Started last, when master_ is ready and the members declared after reader_, which the thread
    // uses, exist.
    reader_ = std::thread([this] { read(); });
}

PtyBoard::~PtyBoard() {
    unplug();
}

void PtyBoard::read() {
    uint8_t buffer[4096];
    while (!stop_.load()) {
        pollfd ready{master_, POLLIN, 0};
        // The 20 ms limit is what lets a quiet link notice stop_, so unplug() is not held up.
        if (::poll(&ready, 1, 20) <= 0 || (ready.revents & POLLIN) == 0) {
            continue;
        }
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got <= 0) {
            continue;  // EIO while nobody has the far end open
        }
        // Taken before the lock, so that waiting for a caller who is copying the list does not
        // make the bytes look late.
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex_);
        for (ssize_t i = 0; i < got; ++i) {
            arrivals_.push_back({buffer[i], now});
        }
    }
}

std::vector<PtyBoard::Arrival> PtyBoard::arrivals() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrivals_;
}

size_t PtyBoard::count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrivals_.size();
}

bool PtyBoard::waitFor(size_t bytes, std::chrono::seconds deadline) const {
    const Clock::time_point end = Clock::now() + deadline;
    while (count() < bytes) {
        if (Clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The thread is joined before the close, or it could poll a closed or reused descriptor. A second
// call finds nothing to do, so the destructor may follow an explicit unplug; the arrivals stay
// readable.
void PtyBoard::unplug() {
    if (reader_.joinable()) {
        stop_.store(true);
        reader_.join();
    }
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}

std::string withoutSlowLinkNotice(const std::string& err, const std::string& device) {
    const std::string slow = "the link to " + device + " at ";
    const std::string because = " baud is too slow for these ticks (";
    std::string kept;
    for (size_t start = 0; start < err.size();) {
        // A last line without a newline ends at err.size(): in "a\nb" the second line starts at 2,
        // end is 3, and start becomes 4, which ends the loop.
        const size_t end = std::min(err.find('\n', start), err.size());
        const std::string line = err.substr(start, end + 1 - start);
        const size_t at = line.find(slow);
        if (at == std::string::npos || line.find(because, at) == std::string::npos) {
            kept += line;
        }
        start = end + 1;
    }
    return kept;
}

std::vector<LinkWrite> decodedWrites(const PtyBoard& board, LinkProtocol protocol) {
    LinkDecoder decoder(protocol);
    std::vector<LinkWrite> writes;
    LinkWrite write;
    for (const PtyBoard::Arrival& arrival : board.arrivals()) {
        if (decoder.feed(arrival.byte, write)) {
            writes.push_back(write);
        }
    }
    return writes;
}

std::vector<TracedWrite> tracedWrites(const std::vector<std::string>& args) {
    std::vector<std::string> command = {"trace"};
    command.insert(command.end(), args.begin(), args.end());
    const ProcessResult traced = runFmtune(command);
    // EXPECT, since ASSERT cannot be used in a function that returns a value; after a failure
    // whatever was printed is still parsed.
    EXPECT_EQ(traced.status, 0) << traced.err;
    std::vector<TracedWrite> writes;
    std::istringstream lines(traced.out);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned tick = 0;
        unsigned reg = 0;
        unsigned value = 0;
        // The tick is decimal, the other two hexadecimal: "12 a0 3f" gives tick 12, register 160,
        // value 63. Lines without three numbers are passed over.
        if (std::sscanf(line.c_str(), "%u %x %x", &tick, &reg, &value) == 3 &&
            line.find("end") == std::string::npos) {
            writes.push_back({tick, {static_cast<uint16_t>(reg), static_cast<uint8_t>(value)}});
        }
    }
    return writes;
}
