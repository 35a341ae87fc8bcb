// One tick of playback: riffs, the pattern line when one is due, then every channel's effects.
#include "player/tune_image.h"
#include "player/tune_player.h"

bool TunePlayer::tick() {
    if (!ready) {
        return false;
    }
    for (uint8_t c = 0; c < channelCount; ++c) {
        stepRiff(c, channels[c].instrumentRiff, false);
        stepRiff(c, channels[c].channelRiff, true);
    }
    advanceLine();
    for (uint8_t c = 0; c < channelCount; ++c) {
        applyEffects(c, channels[c].instrumentRiff.effects);
        applyEffects(c, channels[c].channelRiff.effects);
        applyEffects(c, channels[c].effects);
    }
    ++tickCount;
    return repeated;
}

void TunePlayer::advanceLine() {
    using namespace tune_image;
    speedCountdown = static_cast<uint8_t>(speedCountdown - 1);  // speed 0 wraps to 256 ticks
    if (speedCountdown != 0) {
        return;
    }
    speedCountdown = speed;
    for (ChannelState& channel : channels) {
        clearEffects(channel.effects);
    }
    lineJump = -1;

    const uint8_t* p = patternPosition;
    if (p != nullptr && (*p & lineNumberMask) <= line) {
        const uint8_t lineByte = *p++;
        bool last;
        do {
            const uint8_t c = *p & entryColumnMask;
            if (c < channelCount) {
                last = decodeEntry(p, channels[c].lastInstrument);
                executeNote(c, noteNumber, noteOctave, noteInstrument, noteCommand, noteParameter,
                            NoteSource::Pattern, 0);
            } else {
                // Columns 9..15 name no channel: read past, with a column memory of their own
                // that nothing keeps, and play nothing.
                uint8_t unusedColumn = 0;
                last = decodeEntry(p, unusedColumn);
            }
        } while (!last);
        if ((lineByte & lineLastRecord) != 0) {
            p = nullptr;
        }
        patternPosition = p;
    }

    line = static_cast<uint8_t>(line + 1);
    if (line < linesPerBlock && lineJump < 0) {
        return;
    }
    line = lineJump >= 0 ? static_cast<uint8_t>(lineJump) : 0;
    orderIndex = static_cast<uint8_t>(orderIndex + 1);
    patternPosition = selectPattern();
}
