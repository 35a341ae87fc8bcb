/*
 * Reads the player's live fields on request and keeps no copy, so answers can change with the next
 * tick; an index out of range gets 0, -1, null or a default view.
 */
#include "player/player_view.h"

#include "player/tune_image.h"

uint8_t PlayerView::orderEntry(uint8_t index) const {
    if (index >= player_.orderCount) {
        return 0;
    }
    return player_.orderList[index];
}

int16_t PlayerView::patternAt(uint8_t position) const {
    if (position >= player_.orderCount) {
        return -1;
    }
    // A jump entry's target names the pattern; read without its jump bit as the player reads it.
    const uint8_t entry = player_.orderList[position] & tune_image::orderTargetMask;
    // A number within the limit is returned even if the image holds no such block; patternBlock
    // then gives null.
    if (entry >= tune_image::patternNumberLimit) {
        return -1;
    }
    return entry;
}

const uint8_t* PlayerView::patternBlock(uint8_t number) const {
    return number < TunePlayer::patternCount ? player_.patterns[number] : nullptr;
}

bool PlayerView::stepSelectedPosition(uint8_t lineBefore) const {
    return player_.lineJump >= 0 || lineBefore + 1 >= tune_image::linesPerBlock;
}

ChannelView PlayerView::channel(uint8_t index) const {
    ChannelView view;
    if (index >= playerChannelCount) {
        return view;
    }
    const ChannelState& state = player_.channels[index];
    if (state.instrument != nullptr) {
        // Slots count from 0 and instrument numbers from 1, so a pointer to instruments[4] gives
        // 5.
        view.instrument = static_cast<uint8_t>(state.instrument - player_.instruments + 1);
    }
    view.frequency = state.frequency;
    view.octave = state.octave;
    view.volume = state.volume;
    view.keyedOn = (state.keyFlags & keyedOn) != 0;
    return view;
}
