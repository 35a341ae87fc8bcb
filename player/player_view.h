// What a host, a view or a clock may know about a playing tune, read from the player without
// naming its fields: the record keeps the layout and names of the format, and is free to change
// inside without breaking whoever watches it. Freestanding, like the rest of the core.
#ifndef FMTUNE_PLAYER_PLAYER_VIEW_H
#define FMTUNE_PLAYER_PLAYER_VIEW_H

#include <stdint.h>

#include "player/tune_player.h"

enum class LoadResult : uint8_t { Loaded, UnsupportedVersion };

// Loads the image and says whether it was taken. Kept outside load itself so that the DOS
// program, which plays on regardless, carries no code for the verdict.
inline LoadResult loadTune(TunePlayer& player, const uint8_t* image, RegisterWriter writer,
                           void* context) {
    player.load(image, writer, context);
    return player.ready ? LoadResult::Loaded : LoadResult::UnsupportedVersion;
}

// What one channel is playing: the instrument it was last programmed with (0: none yet), the
// pitch as the chip gets it, its volume as last set and whether its key is held.
struct ChannelView {
    uint8_t instrument = 0;
    uint16_t frequency = 0;  // F-number 0..1023
    uint8_t octave = 0;      // block 0..7
    uint8_t volume = 0;
    bool keyedOn = false;
};

class PlayerView {
  public:
    explicit PlayerView(const TunePlayer& player) : player_(player) {}

    bool ready() const { return player_.ready; }
    // Ticks per second as the header gives it; 0 means the tune cannot advance. Meaningless
    // unless ready.
    int16_t tickRate() const { return player_.tickRate; }
    uint8_t speed() const { return player_.speed; }
    uint32_t tickCount() const { return player_.tickCount; }
    bool repeated() const { return player_.repeated; }

    uint8_t orderCount() const { return player_.orderCount; }
    // The order list entry as stored (a jump has bit 7 set); 0 past the end of the list.
    uint8_t orderEntry(uint8_t index) const;
    // The position the player stands at and, -1 when none, the pattern number it plays there.
    uint8_t orderPosition() const { return player_.orderIndex; }
    int16_t patternAtPosition() const { return patternAt(player_.orderIndex); }
    // The pattern any order position plays, -1 when it names none of the tune's patterns.
    int16_t patternAt(uint8_t position) const;
    // The line records of pattern `number`, null when the tune has no such pattern.
    const uint8_t* patternBlock(uint8_t number) const;
    // The line the next line step plays.
    uint8_t line() const { return player_.line; }
    // True when the next tick steps to a new line, so that a clock can note where it plays.
    bool linePlaysOnNextTick() const { return player_.speedCountdown == 1; }
    // After a tick that stepped a line from `lineBefore`: true when that step ended the pattern
    // (its last line, or a line jump) and so selected the next order position.
    bool stepSelectedPosition(uint8_t lineBefore) const;
    uint8_t masterVolume() const { return player_.masterVolume; }

    // Channel 0..8; any other number reads as a silent channel.
    ChannelView channel(uint8_t index) const;
    // What the player last wrote to register `reg` (0x000..0x1FF), as the chip holds it; 0
    // for any other number.
    uint8_t registerValue(uint16_t reg) const {
        return reg < opl3::registerCount ? player_.registers[reg] : 0;
    }
    // Instrument 1..127 as loaded (or as last set); null for any other number.
    const InstrumentSlot* instrument(uint8_t number) const {
        return number >= 1 && number <= TunePlayer::instrumentCount
                   ? &player_.instruments[number - 1]
                   : nullptr;
    }

  private:
    const TunePlayer& player_;
};

#endif
