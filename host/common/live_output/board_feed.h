// The live mix's two chips (the play's and the audition chip of notes played live) made one, for
// a real chip that has only one: the register tap's writes in (host/common/live_mix/
// register_tap.h), the writes the board gets out, each at the frame of the mix it is due.
//
// A player channel is the play's until a note played live keys on there, and the audition's
// until the play keys a note on there again: the one that struck last is heard, as a tracker
// lets a key played over a song take the channel. A channel changing hands first gets the new
// owner's registers (its instrument as that chip holds it), then the key-on. The chip-wide
// registers are the play's once there is one; 0x104 holds each pair's bit from its owner. When
// the play's chip is another (a new play, a seek, a rebuild, writes the tap had no room for),
// its snapshot brings the board there: only the registers the board does not already hold are
// written, so that a play's first snapshot, after the board's reset, writes nothing.
//
// The play's writes to registers it owns pass through one for one, repeats and all: a play with
// no notes played over it reaches the board exactly as its trace. The audition chip's writes
// that leave the board as it is are not sent.
#ifndef FMTUNE_HOST_COMMON_LIVE_OUTPUT_BOARD_FEED_H
#define FMTUNE_HOST_COMMON_LIVE_OUTPUT_BOARD_FEED_H

#include <array>
#include <cstdint>
#include <vector>

#include "host/common/live_mix/register_tap.h"
#include "opl_link/link_write.h"

struct BoardWrite {
    uint64_t frame = 0;  // of the mix
    LinkWrite write;
    bool catchUp = false;  // part of bringing the board to a snapshot or a channel's new owner
};

class BoardFeed {
  public:
    static constexpr uint16_t registers = RegisterTap::snapshotRegisters;

    // The board as it is left by `known` (its reset), every other register at zero, as the
    // software chip starts.
    explicit BoardFeed(const std::vector<LinkWrite>& known);

    // One tapped write in; the board's writes it makes appended to `out`.
    void take(const TappedWrite& tapped, std::vector<BoardWrite>& out);

    // What the board holds now, as far as this feed has sent it.
    uint8_t board(uint16_t reg) const { return board_[reg]; }

  private:
    enum class Owner : uint8_t { Play, Audition };
    static constexpr uint8_t noChannel = 0xFF;

    void fromPlay(uint64_t frame, uint16_t reg, uint8_t value, std::vector<BoardWrite>& out);
    void fromAudition(uint64_t frame, uint16_t reg, uint8_t value, std::vector<BoardWrite>& out);
    void claim(uint8_t channel, Owner owner, uint16_t claimedBy, uint64_t frame,
               std::vector<BoardWrite>& out);
    void send(uint64_t frame, uint16_t reg, uint8_t value, bool catchUp,
              std::vector<BoardWrite>& out);
    uint8_t wanted(uint16_t reg) const;
    void bringBoardTo(uint64_t frame, std::vector<BoardWrite>& out);

    std::array<uint8_t, registers> play_{};
    std::array<uint8_t, registers> audition_{};
    std::array<uint8_t, registers> board_{};
    std::array<uint8_t, registers> channelOf_{};  // the player channel a register belongs to
    std::array<Owner, 9> owners_{};
    bool hasPlay_ = false;
    uint16_t snapshotLeft_ = 0;  // of a snapshot coming in
    uint16_t snapshotNext_ = 0;
    bool snapshotWritten_ = false;  // a register of the snapshot coming in is not zero
};

#endif
