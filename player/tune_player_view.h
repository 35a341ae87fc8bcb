// A read-only face of a TunePlayer for whoever shows or follows a play: where the sequencer
// stands and what each channel plays. Readers outside the player go through this and never by
// the record's fields, so that the record can change shape without breaking them.
#ifndef FMTUNE_PLAYER_TUNE_PLAYER_VIEW_H
#define FMTUNE_PLAYER_TUNE_PLAYER_VIEW_H

#include <stdint.h>

#include "player/tune_image.h"
#include "player/tune_player.h"

class TunePlayerView {
  public:
    static constexpr uint8_t channelCount = TunePlayer::channelCount;
    static constexpr uint8_t noInstrument = 0;

    explicit TunePlayerView(const TunePlayer& player) : player_(player) {}

    bool ready() const { return player_.ready; }
    int16_t tickRate() const { return player_.tickRate; }
    uint32_t tickCount() const { return player_.tickCount; }
    bool repeated() const { return player_.repeated; }
    uint8_t speed() const { return player_.speed; }
    uint8_t masterVolume() const { return player_.masterVolume; }

    uint8_t orderCount() const { return player_.orderCount; }
    // The order position and line the next line step plays.
    uint8_t orderIndex() const { return player_.orderIndex; }
    uint8_t line() const { return player_.line; }
    // The order entry as stored: a pattern number, or a jump marker with its target.
    uint8_t orderEntry(uint8_t position) const {
        return position < player_.orderCount ? player_.orderList[position] : 0;
    }
    // The pattern the order position plays, or -1 when it names none of the tune's patterns.
    int16_t patternAt(uint8_t position) const {
        if (position >= player_.orderCount) {
            return -1;
        }
        const uint8_t entry =
            static_cast<uint8_t>(player_.orderList[position] & tune_image::orderTargetMask);
        return entry < tune_image::patternNumberLimit ? static_cast<int16_t>(entry) : -1;
    }

    // The line records of pattern `number`, or nullptr when the tune has no such pattern.
    const uint8_t* patternBlock(uint8_t number) const {
        return number < TunePlayer::patternCount ? player_.patterns[number] : nullptr;
    }

    // True when the next tick steps to a new line.
    bool lineStepDue() const { return player_.speedCountdown == 1; }
    // After a tick that stepped a line: true when that step ended the pattern and selected the
    // next order position.
    bool stepSelectedPosition(uint8_t lineBefore) const {
        return player_.lineJump >= 0 || lineBefore + 1 >= tune_image::linesPerBlock;
    }

    // The instrument number (1..127) whose voice the channel holds, 0 before any.
    uint8_t channelInstrument(uint8_t channel) const {
        const InstrumentSlot* slot = player_.channels[channel].instrument;
        if (slot == nullptr) {
            return noInstrument;
        }
        return static_cast<uint8_t>(slot - player_.instruments + 1);
    }
    bool channelKeyedOn(uint8_t channel) const {
        return (player_.channels[channel].keyFlags & keyedOn) != 0;
    }

  private:
    const TunePlayer& player_;
};

#endif
