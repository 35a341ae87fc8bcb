// One tick of playback: riffs, the pattern line when one is due, then every channel's effects.
#include "player/byte_width.h"
#include "player/tune_image.h"
#include "player/tune_player.h"

namespace {

using namespace tune_image;

constexpr int8_t noLineJump = -1;

// The entries of the pattern's record for the current line, if it has one. A record numbered
// below the line, which only a jump past it leaves behind, plays on the next line step.
void playPatternLine(TunePlayer& player) {
    const uint8_t* p = player.patternPosition;
    if (p == nullptr || (*p & lineNumberMask) > player.line) {
        return;
    }
    const uint8_t lineByte = *p++;
    bool last;
    do {
        const uint8_t c = *p & entryColumnMask;
        if (c < playerChannelCount) {
            last = player.decodeEntry(p, player.channels[c].lastInstrument);
            player.executeNote(c, player.noteNumber, player.noteOctave, player.noteInstrument,
                               player.noteCommand, player.noteParameter, NoteSource::Pattern, 0);
        } else {
            // Columns 9..15 name no channel: read past, with a column memory of their own
            // that nothing keeps, and play nothing.
            uint8_t unusedColumn = 0;
            last = player.decodeEntry(p, unusedColumn);
        }
    } while (!last);
    player.patternPosition = (lineByte & lineLastRecord) != 0 ? nullptr : p;
}

// After line 63, or after a line that carried a jump, the next order position begins.
void moveToNextLine(TunePlayer& player) {
    player.line = wrap8(player.line + 1);
    const bool jumps = player.lineJump >= 0;
    if (player.line < linesPerBlock && !jumps) {
        return;
    }
    player.line = jumps ? asUnsignedByte(player.lineJump) : 0;
    player.orderIndex = wrap8(player.orderIndex + 1);
    player.patternPosition = player.selectPattern();
}

}  // namespace

bool TunePlayer::tick() {
    if (!ready) {
        return false;
    }
    for (uint8_t c = 0; c < playerChannelCount; ++c) {
        stepRiff(c, channels[c].instrumentRiff, false);
        stepRiff(c, channels[c].channelRiff, true);
    }
    advanceLine();
    for (uint8_t c = 0; c < playerChannelCount; ++c) {
        applyEffects(c, channels[c].instrumentRiff.effects);
        applyEffects(c, channels[c].channelRiff.effects);
        applyEffects(c, channels[c].effects);
    }
    ++tickCount;
    return repeated;
}

void TunePlayer::advanceLine() {
    speedCountdown = wrap8(speedCountdown - 1);  // speed 0 wraps to 256 ticks
    if (speedCountdown != 0) {
        return;
    }
    speedCountdown = speed;
    for (ChannelState& channel : channels) {
        clearEffects(channel.effects);
    }
    lineJump = noLineJump;
    playPatternLine(*this);
    moveToNextLine(*this);
}
