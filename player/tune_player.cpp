// The chip's initial state and the walk through the order list.
#include "player/tune_player.h"

#include "player/tune_image.h"
#include "voice/opl3_layout.h"

void TunePlayer::reset() {
    for (uint16_t reg = 0x20; reg <= 0xF5; ++reg) {
        // Attack, decay, sustain and release at 15; everything else, key-on bits included, at 0.
        const uint8_t value = (reg >= 0x60 && reg <= 0x9F) ? 0xFF : 0x00;
        setRegister(reg, value);
        setRegister(static_cast<uint16_t>(0x100 + reg), value);
    }
    setRegister(opl3::testAndWaveformEnable, 0x20);
    setRegister(opl3::noteSelect, 0x00);
    setRegister(opl3::rhythmAndDepth, 0x00);
    setRegister(opl3::fourOperatorEnable, 0x00);
    setRegister(opl3::opl3Enable, 0x01);

    tickCount = 0;
    repeated = false;
    for (uint32_t& word : ordersSeen) {
        word = 0;
    }
    speedCountdown = 1;  // the first tick plays line 0
    orderIndex = 0;
    patternPosition = selectPattern();
    line = 0;
    nesting = 0;
    masterVolume = 64;
    for (ChannelState& channel : channels) {
        channel.lastInstrument = 0;
        channel.instrument = nullptr;
        channel.volume = 0;
        channel.detuneUp = 0;
        channel.detuneDown = 0;
        channel.keyFlags = 0;
        channel.channelRiff.countdown = 0;
        channel.instrumentRiff.countdown = 0;
    }
}

const uint8_t* TunePlayer::selectPattern() {
    if (orderIndex >= orderCount) {
        orderIndex = 0;
    }
    // An empty order list plays as one position without a pattern: silent lines, and the repeat
    // is reported when that position comes round again, as for any other tune.
    uint8_t entry = tune_image::patternNumberLimit;
    if (orderCount != 0) {
        entry = orderList[orderIndex];
        if ((entry & tune_image::orderJumpMarker) != 0) {
            uint8_t target = entry & tune_image::orderTargetMask;
            // A target past the list's end is taken as running off the end: back to the start.
            if (target >= orderCount) {
                target = 0;
            }
            orderIndex = target;
            entry = orderList[target] & tune_image::orderTargetMask;
        }
    }
    if (orderIndex < 128) {
        const uint32_t bit = static_cast<uint32_t>(1) << (orderIndex & 31);
        uint32_t& word = ordersSeen[orderIndex >> 5];
        if ((word & bit) != 0) {
            repeated = true;
        } else {
            word |= bit;
        }
    }
    // Pattern numbers 100..127 have no table entry: they play like a pattern the tune lacks.
    if (entry >= tune_image::patternNumberLimit) {
        return nullptr;
    }
    return patterns[entry];
}
