// The sample loop. Work is done in blocks of up to 64 samples that never cross a tremolo step
// or a vibrato step, so those stay fixed inside a block and each voice runs its own tight loop
// over the block. Voices whose operators are all silent and will stay so until a key-on only
// have their phases carried forward.
#include "synth/opl3_envelope.h"
#include "synth/opl3_synth.h"
#include "synth/opl3_voice_kernels.h"

using opl3chip::Channel;
using opl3chip::FourOperatorKernel;
using opl3chip::LiveOperator;
using opl3chip::Operator;
using opl3chip::TwoOperatorKernel;
using opl3chip::Voice;

namespace {

constexpr uint8_t tremoloSteps = 210;
constexpr unsigned vibratoStepShift = 10;

// A skipped operator's phase still runs, so that it is where the chip's would be.
void carryForward(Operator& op, unsigned frames) {
    op.phase += op.increment * frames;
    op.output = 0;
    op.previousOutput = 0;
}

// Which step the envelope counter makes: one more than the index of its lowest set bit, or 0
// when none of its 13 low bits is set.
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

int16_t clipToSixteenBits(int32_t value) {
    if (value > 32767) {
        return 32767;
    }
    if (value < -32768) {
        return -32768;
    }
    return static_cast<int16_t>(value);
}

constexpr bool hasFourOperators(Voice voice) {
    return voice == Voice::FourChain || voice == Voice::FourSplit || voice == Voice::FourOuter ||
           voice == Voice::FourMiddle;
}

// Two-operator voices with feedback are the ones worth rendering in pairs.
bool pairsWithFeedback(const Channel& ch) {
    return ch.feedback != 0 && (ch.voice == Voice::Modulated || ch.voice == Voice::Additive);
}

template <Voice V>
void renderTwoOperatorVoice(Operator* const* ops, const Channel& ch, uint16_t tremolo,
                            const opl3chip::Tables& t, const uint8_t* const* rows, int32_t* mix,
                            unsigned frames) {
    if (ch.feedback != 0) {
        renderOne(TwoOperatorKernel<V, true>(ops, ch, tremolo), t, rows, mix, frames);
    } else {
        renderOne(TwoOperatorKernel<V, false>(ops, ch, tremolo), t, rows, mix, frames);
    }
}

template <Voice V>
void renderFourOperatorVoice(Operator* const* ops, const Channel& ch, uint16_t tremolo,
                             const opl3chip::Tables& t, const uint8_t* const* rows, int32_t* mix,
                             unsigned frames) {
    if (ch.feedback != 0) {
        renderOne(FourOperatorKernel<V, true>(ops, ch, tremolo), t, rows, mix, frames);
    } else {
        renderOne(FourOperatorKernel<V, false>(ops, ch, tremolo), t, rows, mix, frames);
    }
}

template <Voice First>
void renderFeedbackPairWith(Operator* const* firstOps, const Channel& first,
                            Operator* const* secondOps, const Channel& second, uint16_t tremolo,
                            const opl3chip::Tables& t, const uint8_t* const* rows,
                            int32_t* firstMix, int32_t* secondMix, unsigned frames) {
    if (second.voice == Voice::Modulated) {
        opl3chip::renderFeedbackPair<First, Voice::Modulated>(
            firstOps, first, secondOps, second, tremolo, t, rows, firstMix, secondMix, frames);
    } else {
        opl3chip::renderFeedbackPair<First, Voice::Additive>(
            firstOps, first, secondOps, second, tremolo, t, rows, firstMix, secondMix, frames);
    }
}

}  // namespace

// Channels are summed by where they go, and the sums into left and right once per sample.
// Without OPL3 mode every channel goes to both sides.
unsigned Opl3Synth::route(const Channel& ch) const {
    if (!opl3Mode_ || (ch.left && ch.right)) {
        return routeBoth;
    }
    if (ch.left) {
        return routeLeft;
    }
    return ch.right ? routeRight : routeNowhere;
}

void Opl3Synth::generate(int16_t* interleavedStereo, size_t frames) {
    while (frames > 0) {
        const unsigned intoBlock = sampleCount_ & (blockFrames - 1);
        const unsigned count = static_cast<unsigned>(
            frames < blockFrames - intoBlock ? frames : blockFrames - intoBlock);
        renderBlock(count);
        if (blockSilent_) {
            for (unsigned i = 0; i < 2 * count; ++i) {
                interleavedStereo[i] = 0;
            }
            interleavedStereo += 2 * count;
            frames -= count;
            continue;
        }
        for (unsigned i = 0; i < count; ++i) {
            const int32_t both = mix_[routeBoth][i];
            interleavedStereo[0] = clipToSixteenBits(both + mix_[routeLeft][i]);
            interleavedStereo[1] = clipToSixteenBits(both + mix_[routeRight][i]);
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
    // First the voices that sound; the others only have their phases carried forward.
    unsigned sounding[opl3chip::channelCount];
    unsigned soundingCount = 0;
    bool percussion = false;
    for (unsigned channel = 0; channel < opl3chip::channelCount; ++channel) {
        const Voice voice = channels_[channel].voice;
        if (voice == Voice::Paired || voice == Voice::Muted) {
            continue;
        }
        if (voice == Voice::Percussion) {
            percussion = !skipPercussionIfDormant(frames);
        } else if (!skipIfDormant(channel, frames)) {
            sounding[soundingCount++] = channel;
        }
    }
    advanceNoise(frames, percussion);
    blockSilent_ = soundingCount == 0 && !percussion;
    if (blockSilent_) {
        advanceBlockCounters(frames);
        return;
    }

    for (unsigned i = 0; i < frames; ++i) {
        const uint32_t sample = sampleCount_ + i;
        const uint32_t counter = sample >> 1;
        const unsigned row =
            opl3chip::envelopeRow((sample & 1u) != 0, lowestSetBitPlusOne(counter), counter & 3u);
        envelopeRows_[i] = tables_.envelopeShift[row];
    }
    for (int32_t* mix : mix_) {
        for (unsigned i = 0; i < frames; ++i) {
            mix[i] = 0;
        }
    }
    const unsigned triangle =
        tremoloPosition_ < tremoloSteps / 2 ? tremoloPosition_ : tremoloSteps - tremoloPosition_;
    tremolo_ = static_cast<uint16_t>(triangle >> (deepTremolo_ ? 2 : 4));

    if (percussion) {
        renderPercussion(frames);
    }
    // A two-operator voice with feedback waits for the next to pair with.
    unsigned waiting = opl3chip::channelCount;
    for (unsigned k = 0; k < soundingCount; ++k) {
        const unsigned channel = sounding[k];
        if (!pairsWithFeedback(channels_[channel])) {
            renderChannel(channel, frames);
        } else if (waiting == opl3chip::channelCount) {
            waiting = channel;
        } else {
            renderFeedbackPair(waiting, channel, frames);
            waiting = opl3chip::channelCount;
        }
    }
    if (waiting != opl3chip::channelCount) {
        renderChannel(waiting, frames);
    }
    advanceBlockCounters(frames);
}

// The 23-bit noise register steps once per sample: it shifts right, taking in bit 0 XOR bit 14
// at the top, and is read at bit 0. When no drum listens, it is stepped nine samples at a time
// (the nine new top bits only depend on bits that are still there).
void Opl3Synth::advanceNoise(unsigned frames, bool keepBits) {
    if (keepBits) {
        for (unsigned i = 0; i < frames; ++i) {
            noiseBits_[i] = static_cast<uint8_t>(noise_ & 1u);
            const uint32_t feedback = (noise_ ^ (noise_ >> 14)) & 1u;
            noise_ = (noise_ >> 1) | (feedback << 22);
        }
        return;
    }
    unsigned left = frames;
    for (; left >= 9; left -= 9) {
        const uint32_t feedback = (noise_ ^ (noise_ >> 14)) & 0x1FFu;
        noise_ = (noise_ >> 9) | (feedback << 14);
    }
    for (; left > 0; --left) {
        const uint32_t feedback = (noise_ ^ (noise_ >> 14)) & 1u;
        noise_ = (noise_ >> 1) | (feedback << 22);
    }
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

unsigned Opl3Synth::voiceOperators(unsigned channel, Operator** ops) {
    ops[0] = &operators_[channel * 2];
    ops[1] = &operators_[channel * 2 + 1];
    if (!hasFourOperators(channels_[channel].voice)) {
        return 2;
    }
    ops[2] = &operators_[(channel + 3) * 2];
    ops[3] = &operators_[(channel + 3) * 2 + 1];
    return 4;
}

bool Opl3Synth::skipIfDormant(unsigned channel, unsigned frames) {
    Operator* ops[4] = {};
    const unsigned count = voiceOperators(channel, ops);
    for (unsigned k = 0; k < count; ++k) {
        if (!opl3chip::isDormant(*ops[k])) {
            return false;
        }
    }
    for (unsigned k = 0; k < count; ++k) {
        carryForward(*ops[k], frames);
    }
    return true;
}

void Opl3Synth::renderChannel(unsigned channel, unsigned frames) {
    const Channel& ch = channels_[channel];
    Operator* ops[4] = {};
    voiceOperators(channel, ops);
    int32_t* const mix = mix_[route(ch)];
    const opl3chip::Tables& t = tables_;
    switch (ch.voice) {
        case Voice::Modulated:
            renderTwoOperatorVoice<Voice::Modulated>(ops, ch, tremolo_, t, envelopeRows_, mix,
                                                     frames);
            break;
        case Voice::Additive:
            renderTwoOperatorVoice<Voice::Additive>(ops, ch, tremolo_, t, envelopeRows_, mix,
                                                    frames);
            break;
        case Voice::BassDrum:
            renderTwoOperatorVoice<Voice::BassDrum>(ops, ch, tremolo_, t, envelopeRows_, mix,
                                                    frames);
            break;
        case Voice::FourChain:
            renderFourOperatorVoice<Voice::FourChain>(ops, ch, tremolo_, t, envelopeRows_, mix,
                                                      frames);
            break;
        case Voice::FourSplit:
            renderFourOperatorVoice<Voice::FourSplit>(ops, ch, tremolo_, t, envelopeRows_, mix,
                                                      frames);
            break;
        case Voice::FourOuter:
            renderFourOperatorVoice<Voice::FourOuter>(ops, ch, tremolo_, t, envelopeRows_, mix,
                                                      frames);
            break;
        default:
            renderFourOperatorVoice<Voice::FourMiddle>(ops, ch, tremolo_, t, envelopeRows_, mix,
                                                       frames);
            break;
    }
}

void Opl3Synth::renderFeedbackPair(unsigned firstChannel, unsigned secondChannel, unsigned frames) {
    const Channel& first = channels_[firstChannel];
    const Channel& second = channels_[secondChannel];
    Operator* firstOps[4] = {};
    Operator* secondOps[4] = {};
    voiceOperators(firstChannel, firstOps);
    voiceOperators(secondChannel, secondOps);
    int32_t* const firstMix = mix_[route(first)];
    int32_t* const secondMix = mix_[route(second)];
    if (first.voice == Voice::Modulated) {
        renderFeedbackPairWith<Voice::Modulated>(firstOps, first, secondOps, second, tremolo_,
                                                 tables_, envelopeRows_, firstMix, secondMix,
                                                 frames);
    } else {
        renderFeedbackPairWith<Voice::Additive>(firstOps, first, secondOps, second, tremolo_,
                                                tables_, envelopeRows_, firstMix, secondMix,
                                                frames);
    }
}

// Channels 7 and 8 in rhythm mode: hi-hat and snare drum on channel 7's two operators, tom-tom
// and top cymbal on channel 8's. The hi-hat, snare and cymbal do not use their own phases but
// ones made from bits of the hi-hat's and cymbal's phases and the noise generator; each drum is
// heard at twice an operator's level.
bool Opl3Synth::skipPercussionIfDormant(unsigned frames) {
    for (unsigned index = 14; index < 18; ++index) {
        if (!opl3chip::isDormant(operators_[index])) {
            return false;
        }
    }
    for (unsigned index = 14; index < 18; ++index) {
        carryForward(operators_[index], frames);
    }
    return true;
}

void Opl3Synth::renderPercussion(unsigned frames) {
    Operator* const ops[4] = {&operators_[14], &operators_[15], &operators_[16], &operators_[17]};
    const opl3chip::Tables& t = tables_;
    LiveOperator hiHat(*ops[0], tremolo_);
    LiveOperator snare(*ops[1], tremolo_);
    LiveOperator tom(*ops[2], tremolo_);
    LiveOperator cymbal(*ops[3], tremolo_);
    int32_t* const out7 = mix_[route(channels_[7])];
    int32_t* const out8 = mix_[route(channels_[8])];
    for (unsigned i = 0; i < frames; ++i) {
        const uint32_t hat = hiHat.phase();
        const uint32_t top = cymbal.phase();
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

        out7[i] += 2 * (hiHat.output(t, hatPhase) + snare.output(t, snarePhase));
        out8[i] += 2 * (tom.unmodulatedOutput(t) + cymbal.output(t, cymbalPhase));
        const uint8_t* row = envelopeRows_[i];
        hiHat.clock(row);
        snare.clock(row);
        tom.clock(row);
        cymbal.clock(row);
    }
    hiHat.store();
    snare.store();
    tom.store();
    cymbal.store();
}
