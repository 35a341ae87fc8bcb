// The sample loop. Work is done in blocks of up to 64 samples that never cross a tremolo step
// or a vibrato step, so those stay fixed inside a block and each channel runs its own tight
// loop over the block. Channels whose operators are all silent and will stay so until a key-on
// only have their phases carried forward.
#include "synth/opl3_envelope.h"
#include "synth/opl3_synth.h"

using opl3chip::Channel;
using opl3chip::Operator;
using opl3chip::Voice;

namespace {

constexpr uint8_t tremoloSteps = 210;
constexpr unsigned vibratoStepShift = 10;

// Floor division by 2^shift, written out so that it does not lean on how the compiler shifts
// negative numbers.
inline int32_t shiftDown(int32_t value, unsigned shift) {
    if (value >= 0) {
        return value >> shift;
    }
    return -((-(value + 1)) >> shift) - 1;
}

// One operator's output for a 10-bit phase (modulation already added), at its current envelope.
inline int32_t operatorOutput(const opl3chip::Tables& t, const Operator& op, uint32_t phase,
                              uint16_t tremolo) {
    uint32_t envelope = static_cast<uint32_t>(op.level) + op.fixedAttenuation;
    if (op.tremolo) {
        envelope += tremolo;
    }
    if (envelope > opl3chip::envelopeSilent) {
        envelope = opl3chip::envelopeSilent;
    }
    const uint16_t entry = op.wave[phase & 0x3FF];
    const uint32_t attenuation = (entry & opl3chip::waveAttenuationMask) +
                                 (envelope << opl3chip::envelopeToAttenuationShift);
    const int32_t magnitude = opl3chip::attenuatedMagnitude(t, attenuation);
    return (entry & opl3chip::waveNegative) != 0 ? -magnitude : magnitude;
}

inline uint32_t phaseOf(const Operator& op) {
    return op.phase >> 9;
}

inline uint32_t modulated(const Operator& op, int32_t modulation) {
    return phaseOf(op) + static_cast<uint32_t>(modulation);
}

// Advances the envelope by this sample's step and the phase by one sample.
inline void clockOperator(Operator& op, const uint8_t* envelopeRow) {
    const uint8_t shift = envelopeRow[op.rate];
    if (shift != 0) {
        opl3chip::stepEnvelope(op, shift);
    }
    op.phase += op.increment;
}

inline int32_t feedbackInput(const Operator& op, uint8_t feedback) {
    if (feedback == 0) {
        return 0;
    }
    return shiftDown(op.output + op.previousOutput, 9u - feedback);
}

inline void remember(Operator& op, int32_t output) {
    op.previousOutput = op.output;
    op.output = output;
}

// A skipped operator's phase still runs, so that it is where the chip's would be.
inline void carryForward(Operator& op, unsigned frames) {
    op.phase += op.increment * frames;
    op.output = 0;
    op.previousOutput = 0;
}

unsigned lowestSetBitPlusOne(uint32_t value) {
    if ((value & 0x1FFF) == 0) {
        return 0;
    }
    unsigned bit = 1;
    while ((value & 1u) == 0) {
        value >>= 1;
        ++bit;
    }
    return bit;
}

}  // namespace

void Opl3Synth::generate(int16_t* interleavedStereo, size_t frames) {
    while (frames > 0) {
        const unsigned intoBlock = sampleCount_ & (blockFrames - 1);
        const unsigned count = static_cast<unsigned>(
            frames < blockFrames - intoBlock ? frames : blockFrames - intoBlock);
        renderBlock(count);
        for (unsigned i = 0; i < count; ++i) {
            const int32_t left =
                mixLeft_[i] > 32767 ? 32767 : (mixLeft_[i] < -32768 ? -32768 : mixLeft_[i]);
            const int32_t right =
                mixRight_[i] > 32767 ? 32767 : (mixRight_[i] < -32768 ? -32768 : mixRight_[i]);
            interleavedStereo[0] = static_cast<int16_t>(left);
            interleavedStereo[1] = static_cast<int16_t>(right);
            interleavedStereo += 2;
        }
        frames -= count;
    }
}

void Opl3Synth::generate(float* interleavedStereo, size_t frames) {
    int16_t chunk[2 * blockFrames];
    while (frames > 0) {
        const size_t count = frames < blockFrames ? frames : blockFrames;
        generate(chunk, count);
        for (size_t i = 0; i < 2 * count; ++i) {
            interleavedStereo[i] = static_cast<float>(chunk[i]) * (1.0f / 32768.0f);
        }
        interleavedStereo += 2 * count;
        frames -= count;
    }
}

void Opl3Synth::renderBlock(unsigned frames) {
    for (unsigned i = 0; i < frames; ++i) {
        const uint32_t sample = sampleCount_ + i;
        const uint32_t counter = sample >> 1;
        const unsigned row =
            opl3chip::envelopeRow((sample & 1u) != 0, lowestSetBitPlusOne(counter), counter & 3u);
        envelopeRows_[i] = tables_.envelopeShift[row];
        // 23-bit noise register, read at bit 0, fed back from bits 0 and 14.
        noiseBits_[i] = static_cast<uint8_t>(noise_ & 1u);
        const uint32_t feedback = (noise_ ^ (noise_ >> 14)) & 1u;
        noise_ = (noise_ >> 1) | (feedback << 22);
        mixLeft_[i] = 0;
        mixRight_[i] = 0;
    }
    const unsigned triangle =
        tremoloPosition_ < tremoloSteps / 2 ? tremoloPosition_ : tremoloSteps - tremoloPosition_;
    tremolo_ = static_cast<uint16_t>(triangle >> (deepTremolo_ ? 2 : 4));

    for (unsigned channel = 0; channel < opl3chip::channelCount; ++channel) {
        renderChannel(channel, frames);
    }
    advanceBlockCounters(frames);
}

void Opl3Synth::advanceBlockCounters(unsigned frames) {
    sampleCount_ += frames;
    if ((sampleCount_ & (blockFrames - 1)) == 0) {
        tremoloPosition_ =
            static_cast<uint8_t>(tremoloPosition_ + 1 == tremoloSteps ? 0 : tremoloPosition_ + 1);
    }
    const uint8_t vibrato = static_cast<uint8_t>((sampleCount_ >> vibratoStepShift) & 7u);
    if (vibrato != vibratoPosition_) {
        vibratoPosition_ = vibrato;
        refreshVibrato();
    }
}

void Opl3Synth::renderChannel(unsigned channel, unsigned frames) {
    Channel& ch = channels_[channel];
    if (ch.voice == Voice::Paired || ch.voice == Voice::Muted) {
        return;
    }
    if (ch.voice == Voice::Percussion) {
        renderPercussion(frames);
        return;
    }
    const bool fourOperators = ch.voice >= Voice::FourChain && ch.voice <= Voice::FourMiddle;
    Operator* ops[4] = {&operators_[channel * 2], &operators_[channel * 2 + 1], nullptr, nullptr};
    unsigned count = 2;
    if (fourOperators) {
        ops[2] = &operators_[(channel + 3) * 2];
        ops[3] = &operators_[(channel + 3) * 2 + 1];
        count = 4;
    }
    bool dormant = true;
    for (unsigned k = 0; k < count; ++k) {
        dormant = dormant && opl3chip::isDormant(*ops[k]);
    }
    if (dormant) {
        for (unsigned k = 0; k < count; ++k) {
            carryForward(*ops[k], frames);
        }
        return;
    }

    const opl3chip::Tables& t = tables_;
    const uint16_t tremolo = tremolo_;
    const uint8_t feedback = ch.feedback;
    const bool left = !opl3Mode_ || ch.left;
    const bool right = !opl3Mode_ || ch.right;
    Operator& a = *ops[0];
    Operator& b = *ops[1];
    for (unsigned i = 0; i < frames; ++i) {
        const int32_t first =
            operatorOutput(t, a, modulated(a, feedbackInput(a, feedback)), tremolo);
        remember(a, first);
        int32_t out = 0;
        switch (ch.voice) {
            case Voice::Frequency:
                out = operatorOutput(t, b, modulated(b, first), tremolo);
                break;
            case Voice::Additive:
                out = first + operatorOutput(t, b, phaseOf(b), tremolo);
                break;
            case Voice::BassDrum: {
                const int32_t modulation = ch.additive ? 0 : first;
                out = 2 * operatorOutput(t, b, modulated(b, modulation), tremolo);
                break;
            }
            default: {
                Operator& c = *ops[2];
                Operator& d = *ops[3];
                if (ch.voice == Voice::FourChain) {
                    const int32_t second = operatorOutput(t, b, modulated(b, first), tremolo);
                    const int32_t third = operatorOutput(t, c, modulated(c, second), tremolo);
                    out = operatorOutput(t, d, modulated(d, third), tremolo);
                } else if (ch.voice == Voice::FourSplit) {
                    const int32_t second = operatorOutput(t, b, modulated(b, first), tremolo);
                    const int32_t third = operatorOutput(t, c, phaseOf(c), tremolo);
                    out = second + operatorOutput(t, d, modulated(d, third), tremolo);
                } else if (ch.voice == Voice::FourOuter) {
                    const int32_t second = operatorOutput(t, b, phaseOf(b), tremolo);
                    const int32_t third = operatorOutput(t, c, modulated(c, second), tremolo);
                    out = first + operatorOutput(t, d, modulated(d, third), tremolo);
                } else {
                    const int32_t second = operatorOutput(t, b, phaseOf(b), tremolo);
                    const int32_t third = operatorOutput(t, c, modulated(c, second), tremolo);
                    out = first + third + operatorOutput(t, d, phaseOf(d), tremolo);
                }
                clockOperator(c, envelopeRows_[i]);
                clockOperator(d, envelopeRows_[i]);
                break;
            }
        }
        clockOperator(a, envelopeRows_[i]);
        clockOperator(b, envelopeRows_[i]);
        if (left) {
            mixLeft_[i] += out;
        }
        if (right) {
            mixRight_[i] += out;
        }
    }
}

// Channels 7 and 8 in rhythm mode: hi-hat and snare drum on channel 7's two operators, tom-tom
// and top cymbal on channel 8's. The hi-hat, snare and cymbal do not use their own phases but
// ones made from bits of the hi-hat's and cymbal's phases and the noise generator; each drum is
// heard at twice an operator's level.
void Opl3Synth::renderPercussion(unsigned frames) {
    Operator& hiHat = operators_[14];
    Operator& snare = operators_[15];
    Operator& tom = operators_[16];
    Operator& cymbal = operators_[17];
    if (opl3chip::isDormant(hiHat) && opl3chip::isDormant(snare) && opl3chip::isDormant(tom) &&
        opl3chip::isDormant(cymbal)) {
        carryForward(hiHat, frames);
        carryForward(snare, frames);
        carryForward(tom, frames);
        carryForward(cymbal, frames);
        return;
    }
    const opl3chip::Tables& t = tables_;
    const uint16_t tremolo = tremolo_;
    const Channel& seventh = channels_[7];
    const Channel& eighth = channels_[8];
    for (unsigned i = 0; i < frames; ++i) {
        const uint32_t hat = phaseOf(hiHat);
        const uint32_t top = phaseOf(cymbal);
        const uint32_t noise = noiseBits_[i];
        const uint32_t hatBit2 = (hat >> 2) & 1u;
        const uint32_t hatBit3 = (hat >> 3) & 1u;
        const uint32_t hatBit7 = (hat >> 7) & 1u;
        const uint32_t hatBit8 = (hat >> 8) & 1u;
        const uint32_t topBit3 = (top >> 3) & 1u;
        const uint32_t topBit5 = (top >> 5) & 1u;
        const uint32_t ring = (hatBit2 ^ hatBit7) | (hatBit3 ^ topBit5) | (topBit3 ^ topBit5);

        const uint32_t hatPhase = (ring << 9) | ((ring ^ noise) != 0 ? 0xD0u : 0x34u);
        const uint32_t snarePhase = (hatBit8 << 9) | ((hatBit8 ^ noise) << 8);
        const uint32_t cymbalPhase = (ring << 9) | 0x80u;

        const int32_t out7 = 2 * (operatorOutput(t, hiHat, hatPhase, tremolo) +
                                  operatorOutput(t, snare, snarePhase, tremolo));
        const int32_t out8 = 2 * (operatorOutput(t, tom, phaseOf(tom), tremolo) +
                                  operatorOutput(t, cymbal, cymbalPhase, tremolo));
        clockOperator(hiHat, envelopeRows_[i]);
        clockOperator(snare, envelopeRows_[i]);
        clockOperator(tom, envelopeRows_[i]);
        clockOperator(cymbal, envelopeRows_[i]);
        if (!opl3Mode_ || seventh.left) {
            mixLeft_[i] += out7;
        }
        if (!opl3Mode_ || seventh.right) {
            mixRight_[i] += out7;
        }
        if (!opl3Mode_ || eighth.left) {
            mixLeft_[i] += out8;
        }
        if (!opl3Mode_ || eighth.right) {
            mixRight_[i] += out8;
        }
    }
}
