// A real OPL chip on a serial link, hearing what the software chip hears: the live mix's register
// tap (host/common/live_mix/register_tap.h) read on a thread of its own, the two chips made one
// (host/common/live_output/board_feed.h) and each tick's writes sent together at their time.
// The time is the mix's frames counted from the first write taken, on the monotonic clock, a
// callback's worth behind the mix so that a tick's writes are all in before they are due: with
// an audio device that is when the speakers play them, and without one the mix itself runs on
// the monotonic clock (AudioOutput::openClock).
//
// Before the play the board is reset (register 0xFF = 165 and 2 ms first, where asked) and
// silenced as the player's reset silences its chip; after it, silenced again, whatever the play
// left sounding. A link too slow for the ticks' writes, so that a tick leaves more than 10 ms
// after its time (a lag a listener hears), is said once (takeNotice); the writes keep their
// order and catch up. On the Opl2 link the writes an OPL2 has no place for are left out
// and counted.
#ifndef FMTUNE_HOST_NATIVE_DEVICES_SERIAL_BOARD_H
#define FMTUNE_HOST_NATIVE_DEVICES_SERIAL_BOARD_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/common/live_mix/register_tap.h"
#include "host/common/live_output/board_feed.h"
#include "host/native/devices/play_peer.h"
#include "host/native/devices/serial_port.h"
#include "opl_link/link_address.h"
#include "opl_link/link_budget.h"

class SerialBoard : public PlayPeer {
  public:
    SerialBoard(LinkAddress address, uint32_t frameRate, size_t leadFrames);
    ~SerialBoard() override;
    SerialBoard(const SerialBoard&) = delete;
    SerialBoard& operator=(const SerialBoard&) = delete;

    // Opens the port and resets the board; then the thread reads the tap.
    Refusal open();
    // Between two plays on the one board (fmtune play's list): endPlay sends the writes still in
    // the tap at their time and silences the board, as finish() does, keeping the port; then
    // beginPlay lets the next play (on a new mix, its frames counted from 0 again) start from
    // the board's reset as the first did.
    void endPlay();
    void beginPlay();
    RegisterTap* tap() { return &tap_; }
    // The writes still in the tap go out at their time, then the board is silenced and the port
    // closed, its settings back. Called by the destructor too.
    void finish();

    bool present() const override { return !gone_.load(std::memory_order_acquire); }
    std::string goneLine() const override;
    // A line to show once: the link is too slow, or writes an OPL2 lacks were left out.
    std::string takeNotice();
    size_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

  private:
    void run();
    void sendGroup(const std::vector<BoardWrite>& writes, size_t begin, size_t end);
    bool sendNow(const std::vector<LinkWrite>& writes);
    void say(std::string line);

    LinkAddress address_;
    uint32_t frameRate_;
    size_t leadFrames_;
    SerialPort port_;
    RegisterTap tap_;
    BoardFeed feed_;
    LinkBudget budget_;
    bool opl3Mode_ = false;  // as the writes sent so far leave it, for the Opl2 link
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> gone_{false};
    std::atomic<size_t> dropped_{0};
    bool opened_ = false;
    bool finished_ = false;
    bool silenced_ = false;  // since the last play ended
    bool warnedSlow_ = false;

    // The board's clock: the mix's `anchorFrame_` is due at `anchor_`.
    bool anchored_ = false;
    uint64_t anchorFrame_ = 0;
    std::chrono::steady_clock::time_point anchor_;

    mutable std::mutex noticeMutex_;
    std::string notice_;
};

#endif
