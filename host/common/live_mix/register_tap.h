// The register writes a live mix sends its chips, for an output beside the software chip (a real
// OPL3 on a serial link, a capture): the same writes, each chip's in the order it takes them,
// each with the frame of the mix it takes effect from, so that an output paced by its own clock
// hears what the speakers hear. Within one block of the mix the audition chip's writes come
// before the play's; an output that puts both on one chip orders them by frame. The mixer puts
// writes in on the audio thread and never waits; the output takes them on a thread of its own, at
// its own pace. One producer, one consumer, fixed room: nothing is allocated once it is made.
//
// What the output reads, in order:
//   Play      a write to the play's chip
//   Audition  a write to the audition chip (notes played live); an output with one chip plays
//             them on a channel the play leaves free, or not at all
//   Replaced  the play's chip is another from this frame on (a new play, a seek or a rebuild
//             taking over, or writes the tap had no room for), and the next 512 entries,
//   Snapshot  registers 0x000..0x1FF in turn, are what that chip holds then: an output brings
//             its chip there (0x105 first, so that the second bank answers) and goes on with
//             the writes after them
// A tap that is full drops what comes and counts it; the mixer then sends a Replaced and a
// Snapshot again once there is room, so that an output that fell behind catches up whole.
#ifndef FMTUNE_HOST_COMMON_LIVE_MIX_REGISTER_TAP_H
#define FMTUNE_HOST_COMMON_LIVE_MIX_REGISTER_TAP_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/common/live_mix/hand_over.h"

struct TappedWrite {
    enum class Kind : uint8_t { Play, Audition, Replaced, Snapshot };
    uint64_t frame = 0;  // of the mix, at 49716 Hz from its first frame
    uint16_t reg = 0;    // 0x000..0x1FF, bit 8 the second bank
    uint8_t value = 0;
    Kind kind = Kind::Play;
};

class RegisterTap {
  public:
    static constexpr size_t room = 16384;
    static constexpr uint16_t snapshotRegisters = 0x200;

    // The mixer's side (the audio thread). False, and counted, when there is no room.
    bool put(TappedWrite write) {
        if (!writes_.put(write)) {
            lost_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        return true;
    }
    size_t freeRoom() const { return writes_.freeRoom(); }

    // The output's side.
    bool take(TappedWrite& write) { return writes_.take(write); }
    // Writes dropped for want of room since the tap was made.
    uint64_t lost() const { return lost_.load(std::memory_order_relaxed); }

  private:
    HandOver<TappedWrite, room> writes_;
    std::atomic<uint64_t> lost_{0};
};

#endif
