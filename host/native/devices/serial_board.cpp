/*
 * Plays the register writes from the mix's tap on a serial OPL board, in time with the sound. A
 * thread passes the tapped writes through the board feed, gathers those of one tick and sends each
 * group when its frame is due, counted from an anchor set by the first group. The opening and
 * closing resets are sent only while that thread is not running, so the port needs no lock; the
 * flags shared with it are atomic and the notice has its own mutex. endPlay() and beginPlay() may
 * alternate until finish() closes the port.
 */
#include "host/native/devices/serial_board.h"

#include <chrono>
#include <utility>

#include "opl_link/board_reset.h"
#include "opl_link/opl2_lacks.h"

namespace {

using Clock = std::chrono::steady_clock;

// Writes whose frames follow one another this closely are one tick's: the pacing puts a tick's
// writes a 44100 Hz sample apart, just over one synth frame.
constexpr uint64_t sameTickFrames = 2;
constexpr auto idleWait = std::chrono::milliseconds(1);
constexpr auto longestSleep = std::chrono::milliseconds(5);
constexpr double audibleLateness = 0.010;

}  // namespace

// The feed and the budget read address_, as the parameter has been moved from by then; address_
// must stay declared before them.
SerialBoard::SerialBoard(LinkAddress address, uint32_t frameRate, size_t leadFrames)
    : address_(std::move(address)),
      frameRate_(frameRate),
      leadFrames_(leadFrames),
      feed_(boardResetWrites(address_.protocol)),
      budget_(address_.baud, address_.protocol) {}

SerialBoard::~SerialBoard() {
    finish();
}

Refusal SerialBoard::open() {
    if (const Refusal refusal = port_.open(address_.device, address_.baud)) {
        return refusal;
    }
    opened_ = true;
    if (address_.hardReset) {
        if (!sendNow({boardHardReset})) {
            return Refusal::because("the OPL board on " + address_.device +
                                    " took no reset: " + port_.goneReason());
        }
        port_.drain();
        std::this_thread::sleep_for(std::chrono::microseconds(boardHardResetMicroseconds));
    }
    // Sent before the thread starts, because sendNow() uses the port and opl3Mode_ without a lock.
    if (!sendNow(boardResetWrites(address_.protocol))) {
        return Refusal::because("the OPL board on " + address_.device +
                                " took no writes: " + port_.goneReason());
    }
    port_.drain();
    thread_ = std::thread([this] { run(); });
    return Refusal();
}

// Encodes the writes into one buffer and hands it to the port in one call. False means the port
// failed; a group with nothing to carry is a success.
bool SerialBoard::sendNow(const std::vector<LinkWrite>& writes) {
    std::vector<uint8_t> bytes;
    bytes.reserve(writes.size() * largestEncodedWrite);
    for (const LinkWrite& write : writes) {
        // Each write is judged by the mode before it, then moves the mode on even when it is left
        // out, so later writes are judged by what the play has set.
        const bool carried =
            address_.protocol == LinkProtocol::Opl3 || opl2Carries(write, opl3Mode_);
        opl3Mode_ = opl3ModeAfter(write, opl3Mode_);
        if (!carried) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        uint8_t encoded[largestEncodedWrite];
        const size_t count = encodeWrite(address_.protocol, write, encoded);
        bytes.insert(bytes.end(), encoded, encoded + count);
    }
    if (bytes.empty()) {
        return true;
    }
    if (!port_.write(bytes.data(), bytes.size())) {
        gone_.store(true, std::memory_order_release);
        return false;
    }
    return true;
}

// pending[next] onwards is still to be sent; the list is cleared once next reaches its end. A
// failed write sets gone_ and ends the loop.
void SerialBoard::run() {
    std::vector<BoardWrite> pending;
    size_t next = 0;
    while (!gone_.load(std::memory_order_acquire)) {
        TappedWrite tapped;
        while (tap_.take(tapped)) {
            feed_.take(tapped, pending);
        }
        if (next == pending.size()) {
            pending.clear();
            next = 0;
            if (stopping_.load(std::memory_order_acquire)) {
                // Whatever the mixer put in before the stop has been taken above.
                if (!tap_.take(tapped)) {
                    return;
                }
                feed_.take(tapped, pending);
                continue;
            }
            std::this_thread::sleep_for(idleWait);
            continue;
        }
        // Each write is compared with its neighbour, not with the first, so a long tick stays
        // whole. Frames 100, 101, 102 and 105 give a group of three, as the last step is 3.
        size_t end = next + 1;
        while (end < pending.size() &&
               pending[end].frame - pending[end - 1].frame <= sameTickFrames) {
            ++end;
        }
        // Two cases go straight on to sending: after a stop no more writes are awaited, and before
        // the anchor is set there is no due time to compare with.
        if (end == pending.size() && !stopping_.load(std::memory_order_acquire)) {
            // The tick may go on in the tap: wait for a write past it, or for its time.
            const BoardWrite& last = pending[end - 1];
            if (anchored_) {
                const auto lastDue =
                    anchor_ +
                    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                        static_cast<double>(last.frame - anchorFrame_) / frameRate_));
                if (Clock::now() < lastDue) {
                    std::this_thread::sleep_for(idleWait);
                    continue;
                }
            }
        }
        sendGroup(pending, next, end);
        next = end;
    }
}

void SerialBoard::sendGroup(const std::vector<BoardWrite>& writes, size_t begin, size_t end) {
    const uint64_t frame = writes[begin].frame;
    const bool first = !anchored_;
    // The first group's frame falls due leadFrames_ from now. With a lead of 480 frames at 48000
    // Hz that is 10 ms, and a write 24000 frames later is due 510 ms from now.
    if (!anchored_) {
        anchored_ = true;
        anchorFrame_ = frame;
        anchor_ = Clock::now() +
                  std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double>(static_cast<double>(leadFrames_) / frameRate_));
    }
    // Counted from the anchor and not from the group before, so rounding does not add up over a
    // play.
    const double dueSeconds = static_cast<double>(frame - anchorFrame_) / frameRate_;
    const Clock::time_point due = anchor_ + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(dueSeconds));
    for (Clock::time_point now = Clock::now(); now < due && !gone_.load(std::memory_order_acquire);
         now = Clock::now()) {
        std::this_thread::sleep_for(std::min<Clock::duration>(due - now, longestSleep));
    }
    std::vector<LinkWrite> group;
    bool catchUp = true;
    for (size_t i = begin; i < end; ++i) {
        group.push_back(writes[i].write);
        // One ordinary write is enough to make the whole group count for the warning below.
        catchUp = catchUp && writes[i].catchUp;
    }
    // The play's first writes (its load) are the board's reset again, and take longer than a
    // tick: the ticks are held to the link's budget from after them. A tick a few milliseconds
    // late is not heard; one later than that is.
    bool behind = false;
    const double late = first ? 0.0 : budget_.send(dueSeconds, group.size(), behind) - dueSeconds;
    if (behind && late > audibleLateness && !catchUp && !warnedSlow_) {
        warnedSlow_ = true;
        // Adding 0.5 before the cut rounds to the nearest millisecond: 12.6 becomes 13.
        const int ms = static_cast<int>(budget_.secondsFor(group.size()) * 1000.0 + 0.5);
        say("the link to " + address_.device + " at " + std::to_string(address_.baud) +
            " baud is too slow for these ticks (" + std::to_string(group.size()) + " writes take " +
            std::to_string(ms) + " ms, and a tick comes " +
            std::to_string(static_cast<int>(late * 1000.0 + 0.5)) +
            " ms late): the board falls behind the sound and catches up, in order");
    }
    sendNow(group);
}

// The stop does not drop what is queued: run() still sends it at its time, so the join can take
// that long. The silence follows the join because only then is the port free for this thread.
void SerialBoard::endPlay() {
    stopping_.store(true, std::memory_order_release);
    if (thread_.joinable()) {
        thread_.join();
    }
    if (opened_ && !silenced_ && !gone_.load(std::memory_order_acquire)) {
        sendNow(boardResetWrites(address_.protocol));
        port_.drain();
    }
    silenced_ = true;
}

// Does nothing while the thread that open() started still runs, nor once the port is lost or
// finished. opl3Mode_ is kept, as sendNow() has followed it through the closing reset.
void SerialBoard::beginPlay() {
    if (!opened_ || finished_ || thread_.joinable() || gone_.load(std::memory_order_acquire)) {
        return;
    }
    // The board is as its reset left it, and the new mix's frames start again.
    feed_ = BoardFeed(boardResetWrites(address_.protocol));
    budget_ = LinkBudget(address_.baud, address_.protocol);
    anchored_ = false;
    warnedSlow_ = false;
    silenced_ = false;
    // Cleared before the thread starts, or run() would return at its first empty pass.
    stopping_.store(false, std::memory_order_release);
    thread_ = std::thread([this] { run(); });
}

// The flag makes the destructor's call do nothing after an explicit one. After endPlay(),
// silenced_ keeps the reset from being sent twice.
void SerialBoard::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    endPlay();
    port_.close();
}

std::string SerialBoard::goneLine() const {
    return "the OPL board on " + address_.device + " went away (" + port_.goneReason() + ")";
}

// A newer line replaces one not yet taken.
void SerialBoard::say(std::string line) {
    std::lock_guard<std::mutex> lock(noticeMutex_);
    notice_ = std::move(line);
}

// The exchange leaves the notice empty, so each line is handed out once.
std::string SerialBoard::takeNotice() {
    std::lock_guard<std::mutex> lock(noticeMutex_);
    return std::exchange(notice_, std::string());
}
