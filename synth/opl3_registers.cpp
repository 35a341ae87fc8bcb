// Register writes: each one updates the register file and every derived value the sample loop
// reads, so that the loop itself never decodes a register.
#include "synth/opl3_envelope.h"
#include "synth/opl3_synth.h"

using opl3chip::Channel;
using opl3chip::Operator;
using opl3chip::Stage;
using opl3chip::Voice;

namespace {

constexpr unsigned noChannel = 0xFF;

// Four-operator pairs by 0x104 bit: first channel; the second is three channels up.
constexpr unsigned pairFirstChannel[6] = {0, 1, 2, 9, 10, 11};

// Rhythm keys of 0x0BD by operator 12..17 (bass drum twice, hi-hat, snare, tom, cymbal).
constexpr uint8_t rhythmKeyBit[6] = {0x10, 0x10, 0x01, 0x08, 0x04, 0x02};

// The channel and operator slot addressed by an operator register offset 0x00..0x15 of a bank:
// three rows of eight offsets, each row covering three channels with their first operators at
// offsets 0..2 and their second at 3..5.
unsigned operatorIndex(unsigned bank, unsigned offset) {
    const unsigned row = offset >> 3;
    const unsigned column = offset & 7;
    if (row > 2 || column > 5) {
        return noChannel;
    }
    const unsigned channel = bank * opl3chip::channelsPerBank + row * 3 + column % 3;
    return channel * 2 + column / 3;
}

// The vibrato moves the F-number by up to 1/128 of itself (taken from its top three bits) over
// eight steps: 0, half, full, half, 0, -half, -full, -half; half again without the depth bit.
uint32_t vibratoFrequency(uint32_t frequency, uint8_t position, bool deep) {
    uint32_t range = frequency >> 7;
    if ((position & 3) == 0) {
        range = 0;
    } else if ((position & 1) != 0) {
        range >>= 1;
    }
    if (!deep) {
        range >>= 1;
    }
    return (position & 4) != 0 ? frequency - range : frequency + range;
}

uint8_t effectiveRate(uint8_t rate, uint8_t keyScale) {
    if (rate == 0) {
        return 0;
    }
    const unsigned scaled = rate * 4u + keyScale;
    return static_cast<uint8_t>(scaled > 63 ? 63 : scaled);
}

// Key-scale level attenuation in envelope steps, for the register's four settings:
// off, 3 dB, 1.5 dB and 6 dB per octave.
uint16_t keyScaleAttenuation(const Channel& source, uint8_t setting) {
    static const uint8_t shiftBySetting[4] = {0, 1, 2, 0};
    if (setting == 0) {
        return 0;
    }
    const int octaveDrop = 8 * (7 - static_cast<int>(source.block));
    const int level =
        static_cast<int>(opl3chip::keyScaleTopOctave[source.frequency >> 6]) - octaveDrop;
    if (level <= 0) {
        return 0;
    }
    return static_cast<uint16_t>((static_cast<unsigned>(level) * 4u) >> shiftBySetting[setting]);
}

}  // namespace

void Opl3Synth::write(uint16_t reg, uint8_t value) {
    reg = static_cast<uint16_t>(reg & 0x1FF);
    registers_[reg] = value;
    const unsigned bank = reg >> 8;
    const unsigned low = reg & 0xFF;

    if (bank == 1 && low == 0x04) {
        fourOperator_ = static_cast<uint8_t>(value & 0x3F);
        rebuildVoices();
        return;
    }
    if (bank == 1 && low == 0x05) {
        opl3Mode_ = (value & 0x01) != 0;
        refreshWaveforms();
        rebuildVoices();
        return;
    }
    if (bank == 0 && low == 0x01) {
        waveformSelect_ = (value & 0x20) != 0;
        refreshWaveforms();
        return;
    }
    if (bank == 0 && low == 0x08) {
        noteSelect_ = (value & 0x40) != 0;
        for (unsigned channel = 0; channel < opl3chip::channelCount; ++channel) {
            refreshFrequency(channel);
        }
        return;
    }
    if (bank == 0 && low == 0xBD) {
        writeRhythm(value);
        return;
    }

    const unsigned group = low & 0xE0;
    if (group == 0x20 || group == 0x40 || group == 0x60 || group == 0x80 || group == 0xE0) {
        const unsigned index = operatorIndex(bank, low & 0x1F);
        if (index != noChannel) {
            writeOperator(group, index, value);
        }
        return;
    }
    const unsigned channelOffset = low & 0x0F;
    if ((low & 0xF0) >= 0xA0 && (low & 0xF0) <= 0xC0 && channelOffset < opl3chip::channelsPerBank) {
        writeChannel(low & 0xF0, bank * opl3chip::channelsPerBank + channelOffset, value);
    }
}

void Opl3Synth::writeOperator(unsigned group, unsigned index, uint8_t value) {
    Operator& op = operators_[index];
    const Channel& source = channels_[frequencySource(index / 2)];
    switch (group) {
        case 0x20:
            op.tremolo = (value & 0x80) != 0;
            op.vibrato = (value & 0x40) != 0;
            op.sustained = (value & 0x20) != 0;
            op.keyScaleRate = (value & 0x10) != 0;
            op.multiplier = static_cast<uint8_t>(value & 0x0F);
            refreshIncrement(op, source);
            refreshRates(op, source);
            break;
        case 0x40:
            op.keyScaleLevel = static_cast<uint8_t>(value >> 6);
            op.totalLevel = static_cast<uint8_t>(value & 0x3F);
            op.fixedAttenuation = static_cast<uint16_t>(
                (op.totalLevel << 2) + keyScaleAttenuation(source, op.keyScaleLevel));
            break;
        case 0x60:
            op.attack = static_cast<uint8_t>(value >> 4);
            op.decay = static_cast<uint8_t>(value & 0x0F);
            refreshRates(op, source);
            break;
        case 0x80:
            op.sustain = static_cast<uint8_t>(value >> 4);
            op.release = static_cast<uint8_t>(value & 0x0F);
            refreshRates(op, source);
            break;
        default:
            op.waveform = static_cast<uint8_t>(value & 0x07);
            refreshWaveforms();
            break;
    }
}

void Opl3Synth::writeChannel(unsigned group, unsigned channel, uint8_t value) {
    Channel& ch = channels_[channel];
    switch (group) {
        case 0xA0:
            ch.frequency = static_cast<uint16_t>((ch.frequency & 0x300) | value);
            refreshFrequency(channel);
            break;
        case 0xB0:
            ch.frequency = static_cast<uint16_t>((ch.frequency & 0xFF) | ((value & 0x03) << 8));
            ch.block = static_cast<uint8_t>((value >> 2) & 0x07);
            ch.key = (value & 0x20) != 0;
            refreshFrequency(channel);
            refreshKeys();
            break;
        default:
            ch.feedback = static_cast<uint8_t>((value >> 1) & 0x07);
            ch.additive = (value & 0x01) != 0;
            ch.left = (value & 0x10) != 0;
            ch.right = (value & 0x20) != 0;
            rebuildVoices();
            break;
    }
}

void Opl3Synth::writeRhythm(uint8_t value) {
    deepTremolo_ = (value & 0x80) != 0;
    const bool deepVibrato = (value & 0x40) != 0;
    rhythm_ = (value & 0x20) != 0;
    rhythmKeys_ = static_cast<uint8_t>(value & 0x1F);
    if (deepVibrato != deepVibrato_) {
        deepVibrato_ = deepVibrato;
        refreshVibrato();
    }
    rebuildVoices();
}

// The channel whose frequency, block and key drive a channel's operators: its own, or in a
// four-operator pair the first channel's for both.
unsigned Opl3Synth::frequencySource(unsigned channel) const {
    if (!opl3Mode_) {
        return channel;
    }
    for (unsigned pair = 0; pair < 6; ++pair) {
        if ((fourOperator_ & (1u << pair)) != 0 && channel == pairFirstChannel[pair] + 3) {
            return pairFirstChannel[pair];
        }
    }
    return channel;
}

// Works out every channel's wiring after a change of mode, pairing, rhythm or connection, then
// the frequencies and keys that depend on it.
void Opl3Synth::rebuildVoices() {
    for (unsigned channel = 0; channel < opl3chip::channelCount; ++channel) {
        Channel& ch = channels_[channel];
        ch.voice = ch.additive ? Voice::Additive : Voice::Modulated;
    }
    if (opl3Mode_) {
        for (unsigned pair = 0; pair < 6; ++pair) {
            if ((fourOperator_ & (1u << pair)) == 0) {
                continue;
            }
            Channel& first = channels_[pairFirstChannel[pair]];
            Channel& second = channels_[pairFirstChannel[pair] + 3];
            static const Voice byConnection[4] = {Voice::FourChain, Voice::FourSplit,
                                                  Voice::FourOuter, Voice::FourMiddle};
            first.voice = byConnection[(first.additive ? 2 : 0) + (second.additive ? 1 : 0)];
            second.voice = Voice::Paired;
        }
    }
    if (rhythm_) {
        channels_[6].voice = Voice::BassDrum;
        channels_[7].voice = Voice::Percussion;
        channels_[8].voice = Voice::Muted;
    }
    for (unsigned channel = 0; channel < opl3chip::channelCount; ++channel) {
        refreshFrequency(channel);
    }
    refreshKeys();
}

void Opl3Synth::refreshKeys() {
    for (unsigned index = 0; index < opl3chip::operatorCount; ++index) {
        bool on = channels_[frequencySource(index / 2)].key;
        if (rhythm_ && index >= 12 && index < 18) {
            on = on || (rhythmKeys_ & rhythmKeyBit[index - 12]) != 0;
        }
        setKey(operators_[index], on);
    }
}

// A key-on restarts the phase and the attack from the current level; a key-off releases.
void Opl3Synth::setKey(Operator& op, bool on) {
    if (on == op.keyed) {
        return;
    }
    op.keyed = on;
    if (on) {
        op.stage = Stage::Attack;
        op.phase = 0;
    } else {
        op.stage = Stage::Release;
    }
    opl3chip::settleEnvelope(op);
}

void Opl3Synth::refreshFrequency(unsigned channel) {
    const Channel& source = channels_[frequencySource(channel)];
    for (unsigned slot = 0; slot < 2; ++slot) {
        refreshOperatorFrequency(operators_[channel * 2 + slot], source);
    }
    if (channels_[channel].voice >= Voice::FourChain &&
        channels_[channel].voice <= Voice::FourMiddle) {
        for (unsigned slot = 0; slot < 2; ++slot) {
            refreshOperatorFrequency(operators_[(channel + 3) * 2 + slot], source);
        }
    }
}

void Opl3Synth::refreshOperatorFrequency(Operator& op, const Channel& source) {
    refreshIncrement(op, source);
    refreshRates(op, source);
    op.fixedAttenuation =
        static_cast<uint16_t>((op.totalLevel << 2) + keyScaleAttenuation(source, op.keyScaleLevel));
}

void Opl3Synth::refreshIncrement(Operator& op, const Channel& source) {
    uint32_t frequency = source.frequency;
    if (op.vibrato) {
        frequency = vibratoFrequency(frequency, vibratoPosition_, deepVibrato_);
    }
    const uint32_t base = (frequency << source.block) >> 1;
    op.increment = (base * opl3chip::doubledMultiplier[op.multiplier]) >> 1;
}

// Rates gain the key-scale offset: block and one F-number bit (bit 9, or bit 8 with note select),
// in full with the operator's key-scale rate bit, a quarter of it without.
void Opl3Synth::refreshRates(Operator& op, const Channel& source) {
    const unsigned frequencyBit = (source.frequency >> (noteSelect_ ? 8 : 9)) & 1u;
    unsigned keyScale = (static_cast<unsigned>(source.block) << 1) | frequencyBit;
    if (!op.keyScaleRate) {
        keyScale >>= 2;
    }
    op.attackRate = effectiveRate(op.attack, static_cast<uint8_t>(keyScale));
    op.decayRate = effectiveRate(op.decay, static_cast<uint8_t>(keyScale));
    op.releaseRate = effectiveRate(op.release, static_cast<uint8_t>(keyScale));
    op.sustainLevel = static_cast<uint8_t>(op.sustain == 15 ? 31 : op.sustain);
    opl3chip::settleEnvelope(op);
}

void Opl3Synth::refreshWaveforms() {
    for (Operator& op : operators_) {
        unsigned waveform = 0;
        if (opl3Mode_) {
            waveform = op.waveform;
        } else if (waveformSelect_) {
            waveform = op.waveform & 3u;
        }
        op.wave = tables_.waveforms[waveform];
    }
}

void Opl3Synth::refreshVibrato() {
    for (unsigned channel = 0; channel < opl3chip::channelCount; ++channel) {
        const Channel& source = channels_[frequencySource(channel)];
        for (unsigned slot = 0; slot < 2; ++slot) {
            Operator& op = operators_[channel * 2 + slot];
            if (op.vibrato) {
                refreshIncrement(op, source);
            }
        }
    }
}
