// Repeats of a play past the first. The player reports only the first repeat and then keeps
// saying so; later ones are found by marking order positions as the player does, afresh after
// each repeat. The first is left to the player, so that a play of one pass ends exactly where
// the DOS program's does. The play model and the VGM export count with this one counter, so that
// a log of N loops ends on the tick where a render of N loops does.
#ifndef FMTUNE_PLAYBACK_TIMING_REPEAT_COUNTER_H
#define FMTUNE_PLAYBACK_TIMING_REPEAT_COUNTER_H

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "player/player_view.h"

class RepeatCounter {
  public:
    // After each tick, with what the tick returned, whether it stepped a line and the line the
    // player stood at before it. True when that tick was a repeat.
    bool tickWasRepeat(const PlayerView& view, bool playerRepeated, bool stepped,
                       uint8_t lineBefore) {
        if (heard_ == 0) {
            if (!playerRepeated) {
                return false;
            }
            restartAt(view.orderPosition());
            return true;
        }
        if (!stepped || !view.stepSelectedPosition(lineBefore)) {
            return false;
        }
        const uint8_t now = view.orderPosition();
        if (now >= trackedPositions) {
            return false;
        }
        uint32_t& word = seen_[now >> 5];
        const uint32_t bit = 1u << (now & 31);
        if ((word & bit) == 0) {
            word |= bit;
            return false;
        }
        restartAt(now);
        return true;
    }
    uint32_t heard() const { return heard_; }

  private:
    // The player marks order positions below this as played; later ones never repeat.
    static constexpr uint8_t trackedPositions = 128;

    void restartAt(uint8_t position) {
        ++heard_;
        std::fill(std::begin(seen_), std::end(seen_), 0u);
        if (position < trackedPositions) {
            seen_[position >> 5] |= 1u << (position & 31);
        }
    }
    uint32_t heard_ = 0;
    uint32_t seen_[trackedPositions / 32] = {};
};

#endif
