#include "synth/opl3_synth.h"

#include "synth/opl3_tables.h"

Opl3Synth::Opl3Synth() : tables_(synth::tables()) {
    reset();
}

void Opl3Synth::reset() {
    for (uint8_t& value : registers_) {
        value = 0;
    }
    for (unsigned s = 0; s < opl3::slotCount; ++s) {
        slots_[s] = synth::Slot{};
        slots_[s].channel = static_cast<uint8_t>(opl3::channelOfSlot(s));
    }
    for (synth::Channel& ch : channels_) {
        ch = synth::Channel{};
    }
    clocks_ = synth::Clocks{};
    globals_ = synth::Globals{};
    cymbalPhase_ = 0;
    previousRight_ = 0;
    blockFrames_ = 0;
    handedOut_ = 0;
    chipAtRest_ = false;
    stillFamilies_ = 0;
    maskFixed_ = false;  // every family is whole again
    unheard_ = 0;
    for (int16_t& part : pendingRight_) {
        part = 0;
    }
    // Every channel starts as if C0 = 00 had been written: FM, both outputs on.
    for (unsigned c = 0; c < opl3::channelCount; ++c) {
        connectTwoOp(c);
    }
    for (synth::Slot& slot : slots_) {
        refreshFixedLevel(slot);
    }
}

void Opl3Synth::takeChannelPeaks(uint16_t peaks[18]) {
    for (unsigned c = 0; c < opl3::channelCount; ++c) {
        peaks[c] = peaks_[c];
        peaks_[c] = 0;
    }
    trackingPeaks_ = true;
}

Opl3Synth::SlotState Opl3Synth::slotState(unsigned slot) {
    settle();
    const synth::Slot& s = slots_[slot % opl3::slotCount];
    return SlotState{s.rout, s.egPhase, s.key != 0, s.waveform};
}

void Opl3Synth::fixChannelMask(uint32_t audible) {
    setChannelMask(audible);
    maskFixed_ = true;
    unheard_ = familiesUnheardBy(mask_);
}

void Opl3Synth::setChannelMask(uint32_t audible) {
    mask_ = audible & (maskFixed_ ? mask_ : allChannels);
    mixTermsFresh_ = false;
    unheard_ = maskFixed_ ? familiesUnheardBy(mask_) : 0;
    previousRight_ = 0;
    for (unsigned c = 0; c < opl3::channelCount; ++c) {
        if ((mask_ >> c) & 1u) {
            previousRight_ += pendingRight_[c];
        }
    }
}
