// The per-sample work of each kind of voice, shaped for the sample loop: an operator's phase and
// envelope attenuation live in locals the compiler can keep in registers for a whole block, and
// go back to the chip state at its end. Internal to the synth's render code.
#ifndef FMTUNE_SYNTH_OPL3_VOICE_KERNELS_H
#define FMTUNE_SYNTH_OPL3_VOICE_KERNELS_H

#include <cstdint>

#include "synth/opl3_chip_state.h"
#include "synth/opl3_envelope.h"
#include "synth/opl3_tables.h"

namespace opl3chip {

// Feedback divides a sum of two outputs by a power of two, rounding down. It is done in unsigned
// arithmetic, so as not to lean on how the compiler shifts negative numbers: this bias lifts
// every such sum (each output is below 2^13 in size) above zero and is a multiple of every
// divisor used.
constexpr uint32_t feedbackBias = 1u << 16;

// What a block adds to an operator's envelope level: total and key-scale level, and the
// tremolo, which is fixed for the block.
inline uint16_t blockAttenuation(const Operator& op, uint16_t tremolo) {
    return static_cast<uint16_t>(op.fixedAttenuation + (op.tremolo ? tremolo : 0u));
}

// Steps an operator's envelope (see stepEnvelope) and returns the envelope's part of its
// attenuation for the rest of the block. Kept out of line: it runs only on samples where the
// envelope steps, and leaving it out of the sample loops leaves their registers to them.
uint32_t stepAndAttenuate(Operator& op, uint8_t shift);

// The envelope's part of an operator's attenuation, in the units of the waveform tables.
inline uint32_t envelopeAttenuation(const Operator& op) {
    uint32_t envelope = static_cast<uint32_t>(op.level) + op.blockAttenuation;
    if (envelope > envelopeSilent) {
        envelope = envelopeSilent;
    }
    return envelope << envelopeToAttenuationShift;
}

// One operator during a block. Its envelope part of the attenuation is worked out again only
// when the level steps.
class LiveOperator {
  public:
    LiveOperator(Operator& op, uint16_t tremolo) : op_(op), phase_(op.phase), wave_(op.wave) {
        op.blockAttenuation = blockAttenuation(op, tremolo);
        envelope_ = envelopeAttenuation(op);
    }

    uint32_t phase() const { return phase_ >> 9; }

    // The output at a 10-bit phase.
    int32_t output(const Tables& t, uint32_t phase) const {
        return waveOutput(t, wave_[phase & 0x3FF], envelope_);
    }
    // The output at this sample's phase plus `modulation`, in 10-bit phase steps.
    int32_t modulatedOutput(const Tables& t, int32_t modulation) const {
        return output(t, phase() + static_cast<uint32_t>(modulation));
    }
    int32_t unmodulatedOutput(const Tables& t) const { return output(t, phase()); }

    // Advances the envelope by this sample's step and the phase by one sample.
    void clock(const uint8_t* envelopeRow) {
        const uint8_t shift = envelopeRow[op_.rate];
        if (shift != 0) {
            envelope_ = stepAndAttenuate(op_, shift);
        }
        phase_ += op_.increment;
    }

    void store() { op_.phase = phase_; }

  private:
    Operator& op_;
    uint32_t phase_;
    uint32_t envelope_;
    const uint16_t* wave_;
};

// The first operator's last two outputs, which its self-feedback adds to its phase, scaled by
// 2^(setting - 9). Kept whether or not feedback is on, as the chip keeps them. The older output
// is kept with the bias already added, which leaves one addition between a sample and the next
// one's phase.
class FeedbackHistory {
  public:
    FeedbackHistory(Operator& op, uint8_t setting)
        : op_(op),
          output_(op.output),
          liftedPrevious_(static_cast<uint32_t>(op.previousOutput) + feedbackBias),
          shift_(setting == 0 ? 0u : 9u - setting),
          biasShifted_(feedbackBias >> shift_) {}

    int32_t input() const {
        const uint32_t lifted = static_cast<uint32_t>(output_) + liftedPrevious_;
        return static_cast<int32_t>(lifted >> shift_) - static_cast<int32_t>(biasShifted_);
    }
    void remember(int32_t output) {
        liftedPrevious_ = static_cast<uint32_t>(output_) + feedbackBias;
        output_ = output;
    }
    void store() {
        op_.output = output_;
        op_.previousOutput = static_cast<int32_t>(liftedPrevious_ - feedbackBias);
    }

  private:
    Operator& op_;
    int32_t output_;
    uint32_t liftedPrevious_;
    unsigned shift_;
    uint32_t biasShifted_;
};

// Voices of two operators: FM, additive, and the bass drum (FM or not by the connection bit,
// only the second operator heard, at twice its level). Feedback is a template choice: without
// it no sample depends on the one before, and the processor can overlap them.
template <Voice V, bool Feedback>
class TwoOperatorKernel {
  public:
    TwoOperatorKernel(Operator* const* ops, const Channel& ch, uint16_t tremolo)
        : first_(*ops[0], tremolo),
          second_(*ops[1], tremolo),
          history_(*ops[0], ch.feedback),
          unmodulatedBassDrum_(ch.additive) {}

    int32_t next(const Tables& t, const uint8_t* envelopeRow) {
        const int32_t first =
            Feedback ? first_.modulatedOutput(t, history_.input()) : first_.unmodulatedOutput(t);
        history_.remember(first);
        int32_t sample = 0;
        if (V == Voice::Modulated) {
            sample = second_.modulatedOutput(t, first);
        } else if (V == Voice::Additive) {
            sample = first + second_.unmodulatedOutput(t);
        } else {
            sample = 2 * second_.modulatedOutput(t, unmodulatedBassDrum_ ? 0 : first);
        }
        first_.clock(envelopeRow);
        second_.clock(envelopeRow);
        return sample;
    }

    void store() {
        first_.store();
        second_.store();
        history_.store();
    }

  private:
    LiveOperator first_;
    LiveOperator second_;
    FeedbackHistory history_;
    bool unmodulatedBassDrum_;
};

// Four-operator voices, by the connection bits of the pair's two channels.
template <Voice V, bool Feedback>
class FourOperatorKernel {
  public:
    FourOperatorKernel(Operator* const* ops, const Channel& ch, uint16_t tremolo)
        : first_(*ops[0], tremolo),
          second_(*ops[1], tremolo),
          third_(*ops[2], tremolo),
          fourth_(*ops[3], tremolo),
          history_(*ops[0], ch.feedback) {}

    int32_t next(const Tables& t, const uint8_t* envelopeRow) {
        const int32_t first =
            Feedback ? first_.modulatedOutput(t, history_.input()) : first_.unmodulatedOutput(t);
        history_.remember(first);
        int32_t sample = 0;
        if (V == Voice::FourChain) {  // 1 -> 2 -> 3 -> 4
            const int32_t second = second_.modulatedOutput(t, first);
            const int32_t third = third_.modulatedOutput(t, second);
            sample = fourth_.modulatedOutput(t, third);
        } else if (V == Voice::FourSplit) {  // (1 -> 2) + (3 -> 4)
            const int32_t second = second_.modulatedOutput(t, first);
            const int32_t third = third_.unmodulatedOutput(t);
            sample = second + fourth_.modulatedOutput(t, third);
        } else if (V == Voice::FourOuter) {  // 1 + (2 -> 3 -> 4)
            const int32_t second = second_.unmodulatedOutput(t);
            const int32_t third = third_.modulatedOutput(t, second);
            sample = first + fourth_.modulatedOutput(t, third);
        } else {  // 1 + (2 -> 3) + 4
            const int32_t second = second_.unmodulatedOutput(t);
            const int32_t third = third_.modulatedOutput(t, second);
            sample = first + third + fourth_.unmodulatedOutput(t);
        }
        first_.clock(envelopeRow);
        second_.clock(envelopeRow);
        third_.clock(envelopeRow);
        fourth_.clock(envelopeRow);
        return sample;
    }

    void store() {
        first_.store();
        second_.store();
        third_.store();
        fourth_.store();
        history_.store();
    }

  private:
    LiveOperator first_;
    LiveOperator second_;
    LiveOperator third_;
    LiveOperator fourth_;
    FeedbackHistory history_;
};

// The second operator of an FM or additive voice, given the first one's outputs.
template <Voice V>
void renderSecondOperator(Operator& op, const int32_t* firstOutputs, uint16_t tremolo,
                          const Tables& t, const uint8_t* const* rows, int32_t* mix,
                          unsigned frames) {
    LiveOperator second(op, tremolo);
    for (unsigned i = 0; i < frames; ++i) {
        const int32_t first = firstOutputs[i];
        mix[i] += V == Voice::Modulated ? second.modulatedOutput(t, first)
                                        : first + second.unmodulatedOutput(t);
        second.clock(rows[i]);
    }
    second.store();
}

template <typename Kernel>
void renderOne(Kernel kernel, const Tables& t, const uint8_t* const* rows, int32_t* mix,
               unsigned frames) {
    for (unsigned i = 0; i < frames; ++i) {
        mix[i] += kernel.next(t, rows[i]);
    }
    kernel.store();
}

// Two two-operator voices with feedback, in two passes. A voice with feedback waits on its own
// previous sample at every step; the first pass runs both voices' first operators in one loop,
// so that the processor works on one while the other waits, and the second pass runs the second
// operators, which wait on nothing.
template <Voice First, Voice Second>
void renderFeedbackPair(Operator* const* firstOps, const Channel& firstChannel,
                        Operator* const* secondOps, const Channel& secondChannel, uint16_t tremolo,
                        const Tables& t, const uint8_t* const* rows, int32_t* firstMix,
                        int32_t* secondMix, unsigned frames) {
    int32_t firstOutputs[blockFrames];
    int32_t secondOutputs[blockFrames];
    {
        LiveOperator a(*firstOps[0], tremolo);
        FeedbackHistory aHistory(*firstOps[0], firstChannel.feedback);
        LiveOperator b(*secondOps[0], tremolo);
        FeedbackHistory bHistory(*secondOps[0], secondChannel.feedback);
        for (unsigned i = 0; i < frames; ++i) {
            const int32_t aOut = a.modulatedOutput(t, aHistory.input());
            const int32_t bOut = b.modulatedOutput(t, bHistory.input());
            aHistory.remember(aOut);
            bHistory.remember(bOut);
            firstOutputs[i] = aOut;
            secondOutputs[i] = bOut;
            a.clock(rows[i]);
            b.clock(rows[i]);
        }
        a.store();
        aHistory.store();
        b.store();
        bHistory.store();
    }
    renderSecondOperator<First>(*firstOps[1], firstOutputs, tremolo, t, rows, firstMix, frames);
    renderSecondOperator<Second>(*secondOps[1], secondOutputs, tremolo, t, rows, secondMix, frames);
}

}  // namespace opl3chip

#endif
