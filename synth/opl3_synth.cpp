#include "synth/opl3_synth.h"

#include "synth/opl3_envelope.h"

Opl3Synth::Opl3Synth() : tables_(opl3chip::tables()) {
    reset();
}

void Opl3Synth::reset() {
    for (uint8_t& value : registers_) {
        value = 0;
    }
    for (opl3chip::Operator& op : operators_) {
        op = opl3chip::Operator{};
    }
    for (opl3chip::Channel& ch : channels_) {
        ch = opl3chip::Channel{};
    }
    opl3Mode_ = false;
    waveformSelect_ = false;
    noteSelect_ = false;
    deepTremolo_ = false;
    deepVibrato_ = false;
    rhythm_ = false;
    rhythmKeys_ = 0;
    fourOperator_ = 0;
    sampleCount_ = 0;
    tremoloPosition_ = 0;
    vibratoPosition_ = 0;
    noise_ = 1;
    refreshWaveforms();
    rebuildVoices();
}

bool Opl3Synth::isSilent() const {
    for (const opl3chip::Operator& op : operators_) {
        if (op.level < opl3chip::envelopeSilent) {
            return false;
        }
    }
    return true;
}
