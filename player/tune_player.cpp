// The chip's initial state and the walk through the order list.
#include "player/tune_player.h"

#include "chip/opl3_registers.h"
#include "player/tune_image.h"

namespace {

// The sweep covers every per-operator and per-channel register of a bank, 0x20..0xF5, and the
// unassigned numbers between them. Attack, decay, sustain and release go to 15 (0x60..0x9F), so
// that whatever still sounds dies at once; everything else, key-on bits included, to 0.
constexpr uint16_t sweepFirst = opl3::operatorFlagsGroup;
constexpr uint16_t sweepLast =
    opl3::operatorRegister(opl3::waveformGroup, opl3::lastOperatorOffset);
constexpr uint16_t envelopeFirst = opl3::attackDecayGroup;
constexpr uint16_t envelopeLast = opl3::sustainReleaseGroup + opl3::operatorGroupSpan - 1;
constexpr uint8_t instantEnvelope = 0xFF;

// ordersSeen holds one bit per order position 0..127, 32 to a word.
constexpr uint8_t positionsPerWord = 32;
constexpr uint8_t recordedPositions =
    sizeof(TunePlayer::ordersSeen) / sizeof(uint32_t) * positionsPerWord;

// Positions 128 and up, which only a list of more than 128 entries reaches, are never recorded.
void recordPosition(TunePlayer& player, uint8_t position) {
    if (position >= recordedPositions) {
        return;
    }
    const uint32_t bit = static_cast<uint32_t>(1) << (position % positionsPerWord);
    uint32_t& word = player.ordersSeen[position / positionsPerWord];
    if ((word & bit) != 0) {
        player.repeated = true;
    } else {
        word |= bit;
    }
}

}  // namespace

void TunePlayer::reset() {
    using namespace opl3;
    for (uint16_t reg = sweepFirst; reg <= sweepLast; ++reg) {
        const uint8_t value =
            (reg >= envelopeFirst && reg <= envelopeLast) ? instantEnvelope : 0x00;
        setRegister(reg, value);
        setRegister(inSecondBank(reg), value);
    }
    setRegister(testAndWaveformEnable, waveformSelectEnable);
    setRegister(noteSelect, 0x00);
    setRegister(rhythmAndDepth, 0x00);
    setRegister(fourOperatorEnable, 0x00);
    setRegister(opl3Enable, opl3ModeOn);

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
    masterVolume = voice::fullVolume;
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
    recordPosition(*this, orderIndex);
    // Pattern numbers 100..127 have no table entry: they play like a pattern the tune lacks.
    if (entry >= tune_image::patternNumberLimit) {
        return nullptr;
    }
    return patterns[entry];
}
