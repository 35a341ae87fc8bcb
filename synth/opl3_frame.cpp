// One frame of the chip: the 36 slots in number order, each through feedback, envelope, phase
// and output, the two sums taken where the chip takes them, then the shared clocks.
#include <algorithm>

#include "synth/opl3_synth.h"
#include "synth/opl3_tables.h"

using opl3::Channel;
using opl3::EgPhase;
using opl3::Input;
using opl3::Slot;

namespace {

// The exponent stage: a log attenuation (clamped to 13 bits) back to a linear 12-bit size.
inline int32_t exponential(const opl3::Tables& t, uint32_t v) {
    // The clamp also keeps the shift below at 31 or less. Bits 8 and up count halvings: v = 0x300
    // gives the doubled table entry shifted right by 3.
    v = std::min<uint32_t>(v, 0x1FFF);
    return static_cast<int32_t>((t.exponent[v & 0xFF] * 2u) >> (v >> 8));
}

// Sixteen halvings, which take a 12-bit size to 0 whatever attenuation is added on top.
constexpr uint32_t silentLog = 0x1000;

// One slot's output at a 10-bit phase and an envelope attenuation (level * 8). Negative halves
// are the one's complement of the size, so a silent slot there gives -1.
int16_t waveOutput(const opl3::Tables& t, unsigned waveform, uint32_t p, uint32_t e) {
    uint32_t log = 0;
    bool negative = false;
    switch (waveform) {
        case 0:
            // Bit 8 mirrors the quarter table: 0x0FF and 0x100 both read entry 0xFF, and 0x1FF
            // reads entry 0.
            log = t.logSine[(p & 0x100) ? ((p & 0xFF) ^ 0xFF) : (p & 0xFF)];
            negative = (p & 0x200) != 0;
            break;
        case 1:
            log =
                (p & 0x200) ? silentLog : t.logSine[(p & 0x100) ? ((p & 0xFF) ^ 0xFF) : (p & 0xFF)];
            break;
        case 2:
            log = t.logSine[(p & 0x100) ? ((p & 0xFF) ^ 0xFF) : (p & 0xFF)];
            break;
        case 3:
            log = (p & 0x100) ? silentLog : t.logSine[p & 0xFF];
            break;
        case 4:
        case 5:
            if (p & 0x200) {
                log = silentLog;
            } else {
                // Doubling the phase fits both humps into the first half: 0x40 reads entry 0x80,
                // and 0x7F and 0x80 both read 0xFE.
                log = t.logSine[(p & 0x80) ? (((p ^ 0xFF) << 1) & 0xFF) : ((p << 1) & 0xFF)];
                negative = waveform == 4 && (p & 0x300) == 0x100;
            }
            break;
        case 6:
            log = 0;
            negative = (p & 0x200) != 0;
            break;
        default: {
            uint32_t q = p;
            // The second half runs the ramp backwards: 0x1FF and 0x200 both give q = 0x1FF, the
            // quietest point, and 0x3FF gives q = 0, the loudest negative one.
            if (p & 0x200) {
                q = (p & 0x1FF) ^ 0x1FF;
                negative = true;
            }
            log = q << 3;
            break;
        }
    }
    const int32_t size = exponential(t, log + e);
    return static_cast<int16_t>(negative ? ~size : size);
}

}  // namespace

// Must run once per slot per frame, in ascending order: it reads other slots' outputs and the
// shared drum phases, and moves the noise on.
void Opl3Synth::computeSlot(unsigned index) {
    const opl3::Tables& t = opl3::tables();
    Slot& slot = slots_[index];
    const Channel& ch = channels_[slot.channel];

    // Feedback: the sum of the slot's last two outputs.
    int32_t feedback = 0;
    if (ch.feedback != 0) {
        // Setting 1 shifts by 8 and setting 7 by 2. The sum has to be taken before previousOut is
        // overwritten just below.
        feedback = (slot.previousOut + slot.out) >> (9 - ch.feedback);
    }
    slot.previousOut = slot.out;

    // Envelope. This frame's level comes from rout before it moves.
    const uint32_t level = slot.rout + slot.fixedLevel + (slot.tremolo ? clocks_.tremolo : 0u);
    // True for one frame per key-on, since the stage leaves Release at the end of the envelope
    // step.
    const bool keyOn = slot.key != 0 && slot.egPhase == EgPhase::Release;
    unsigned rateRegister = 0;
    if (keyOn) {
        rateRegister = slot.attack;
    } else {
        switch (slot.egPhase) {
            case EgPhase::Attack:
                rateRegister = slot.attack;
                break;
            case EgPhase::Decay:
                rateRegister = slot.decay;
                break;
            case EgPhase::Sustain:
                rateRegister = slot.sustained ? 0 : slot.release;
                break;
            case EgPhase::Release:
                rateRegister = slot.release;
                break;
        }
    }
    const unsigned keyScale = ch.keyScale >> (slot.keyScaleRate ? 0 : 2);
    // Rates past 63 step as 63 does: the top rate's step size does not depend on its low bits.
    const unsigned rate = std::min(keyScale + 4 * rateRegister, 63u);
    const unsigned high = std::min(rate >> 2, 15u);
    // A rate register of 0 holds the level even when key scaling alone makes the rate nonzero.
    const unsigned shift = rateRegister == 0
                               ? 0
                               : t.envelopeShift[rate][opl3::clockIndex(
                                     clocks_.egState, clocks_.egAdd, clocks_.egTimerLow)];
    uint32_t r = slot.rout;
    // At a rate of 60 or more the attack is instant: the level goes to 0 on the key-on frame, and
    // the next frame moves to Decay.
    if (keyOn && high == 15) {
        r = 0;
    }
    // Levels 0x1F8 to 0x1FF count as silence and snap to 0x1FF. Attack and key-on are exempt, or a
    // note could not rise from there.
    const bool off = (slot.rout & 0x1F8) == 0x1F8;
    if (slot.egPhase != EgPhase::Attack && !keyOn && off) {
        r = 0x1FF;
    }
    int32_t increment = 0;
    switch (slot.egPhase) {
        case EgPhase::Attack:
            if (slot.rout == 0) {
                slot.egPhase = EgPhase::Decay;
            } else if (slot.key != 0 && shift > 0 && high != 15) {
                // The step shrinks as the level nears 0: with shift 1, 511 moves by -512 >> 3 =
                // -64 to 447, while 7 moves by -1. Shift must not exceed 4 here. An attack whose
                // rate reaches 60 only after its key-on frame holds its level.
                increment = (~static_cast<int32_t>(slot.rout)) >> (4 - shift);
            }
            break;
        case EgPhase::Decay:
            // The sustain level counts in steps of 16, so 3 matches 48 to 63. This is an equality
            // test: a level already beyond that band keeps decaying.
            if ((slot.rout >> 4) == slot.sustainLevel) {
                slot.egPhase = EgPhase::Sustain;
            } else if (!off && !keyOn && shift > 0) {
                increment = 1 << (shift - 1);
            }
            break;
        case EgPhase::Sustain:
        case EgPhase::Release:
            if (!off && !keyOn && shift > 0) {
                increment = 1 << (shift - 1);
            }
            break;
    }
    slot.rout = static_cast<uint16_t>((static_cast<int32_t>(r) + increment) & 0x1FF);
    // The stage changes after the switch, so this frame stepped by the old stage and a key-off
    // takes effect on the next one.
    if (keyOn) {
        slot.egPhase = EgPhase::Attack;
    } else if (slot.key == 0) {
        slot.egPhase = EgPhase::Release;
    }

    // Phase.
    uint32_t fnum = ch.fnum;
    // The depth comes from F-number bits 7 to 9: for 686 it is 5, so before the depth shift
    // positions 0 to 7 add 0, 2, 5, 2, 0, -2, -5, -2.
    if (slot.vibrato) {
        uint32_t range = (fnum >> 7) & 7;
        const unsigned position = clocks_.vibratoPosition;
        if ((position & 3) == 0) {
            range = 0;
        } else if (position & 1) {
            range >>= 1;
        }
        range >>= globals_.vibratoShift;
        fnum = (position & 4) ? fnum - range : fnum + range;
    }
    // Read before the reset and the step, so the key-on frame still sounds at the old phase.
    uint32_t phase = static_cast<uint16_t>(slot.accumulator >> 9);
    if (keyOn) {
        slot.accumulator = 0;
    }
    // The multiplier counts in halves: F-number 580, block 4, multiplier 2 gives 4640, or about
    // 113 frames per cycle of 2^19.
    slot.accumulator += (((fnum << ch.block) >> 1) * slot.multiplier) >> 1;

    // Kept outside rhythm mode too, unlike cymbalPhase_, which moves only in it. Slots ahead of
    // the cymbal mix its phase from the previous frame.
    if (index == opl3::hiHatSlot) {
        hiHatPhase_ = static_cast<uint16_t>(phase);
    }
    if (globals_.rhythm) {
        const unsigned noiseBit = clocks_.noise & 1u;
        auto bit = [](uint32_t v, unsigned n) { return (v >> n) & 1u; };
        if (index == opl3::cymbalSlot) {
            cymbalPhase_ = static_cast<uint16_t>(phase);
        }
        const uint32_t mixed = (bit(hiHatPhase_, 2) ^ bit(hiHatPhase_, 7)) |
                               (bit(hiHatPhase_, 3) ^ bit(cymbalPhase_, 5)) |
                               (bit(cymbalPhase_, 3) ^ bit(cymbalPhase_, 5));
        if (index == opl3::hiHatSlot) {
            // Replaces only the phase heard, not the accumulator. The four results are 0x034,
            // 0x0D0, 0x2D0 and 0x234.
            phase = (mixed << 9) | ((mixed ^ noiseBit) ? 0xD0u : 0x34u);
        } else if (index == opl3::snareSlot) {
            const uint32_t h8 = bit(hiHatPhase_, 8);
            phase = (h8 << 9) | ((h8 ^ noiseBit) << 8);
        } else if (index == opl3::cymbalSlot) {
            phase = (mixed << 9) | 0x80u;
        }
    }
    {
        // A 23-bit shift register stepped for every slot, rhythm or not, so 36 times a frame.
        // Leaving a slot out would change later drum noise, and a state of 0 would stay 0.
        uint32_t& n = clocks_.noise;
        const uint32_t bit = ((n >> 14) ^ n) & 1u;
        n = (n >> 1) | (bit << 22);
    }

    // Output.
    int32_t modulation = 0;
    switch (slot.input) {
        case Input::None:
            break;
        case Input::Feedback:
            modulation = feedback;
            break;
        case Input::Slot:
            // A lower-numbered slot gives this frame's output, a higher-numbered one the last
            // frame's.
            modulation = slots_[slot.inputSlot].out;
            break;
    }
    // Negative modulation wraps correctly under the mask: phase 5 with -10 gives 0x3FB.
    const uint32_t p = (phase + static_cast<uint32_t>(modulation)) & 0x3FF;
    slot.out = waveOutput(t, slot.waveform, p, level * 8);
}

// Each channel is cut to 16 bits before it joins the total. The right pass also stores the channel
// sums, masked-out channels included.
int32_t Opl3Synth::sumOutputs(bool left) {
    int32_t sum = 0;
    for (unsigned c = 0; c < opl3::channelCount; ++c) {
        const Channel& ch = channels_[c];
        int32_t channelSum = 0;
        if (left ? ch.left : ch.right) {
            for (unsigned k = 0; k < ch.termCount; ++k) {
                channelSum += slots_[ch.terms[k]].out;
            }
        }
        if (!left) {
            pendingRight_[c] = static_cast<int16_t>(channelSum);
        }
        if ((mask_ >> c) & 1u) {
            sum += static_cast<int16_t>(channelSum);
        }
    }
    return sum;
}

// Ignores panning and the mask, so a muted channel still registers. Peaks only rise here.
void Opl3Synth::trackPeaks() {
    for (unsigned c = 0; c < opl3::channelCount; ++c) {
        const Channel& ch = channels_[c];
        int32_t channelSum = 0;
        for (unsigned k = 0; k < ch.termCount; ++k) {
            channelSum += slots_[ch.terms[k]].out;
        }
        const uint16_t size = static_cast<uint16_t>(channelSum < 0 ? -channelSum : channelSum);
        peaks_[c] = std::max(peaks_[c], size);
    }
}

void Opl3Synth::advanceClocks() {
    opl3::Clocks& k = clocks_;
    if ((k.frameCounter & 0x3F) == 0x3F) {
        k.tremoloPosition = static_cast<uint8_t>((k.tremoloPosition + 1) % 210);
    }
    // A triangle over 210 positions: 104, 105 and 106 give 104, 105 and 104. One cycle takes 210 *
    // 64 = 13440 frames.
    const unsigned triangle =
        k.tremoloPosition < 105 ? k.tremoloPosition : 210u - k.tremoloPosition;
    k.tremolo = static_cast<uint8_t>(triangle >> globals_.tremoloShift);
    if ((k.frameCounter & 0x3FF) == 0x3FF) {
        k.vibratoPosition = static_cast<uint8_t>((k.vibratoPosition + 1) & 7);
    }
    ++k.frameCounter;

    // Every second frame, takes the lowest set bit of the timer's low 13, plus one, or 0 if none:
    // a timer of 12 gives 3. It is read before the timer moves.
    if (k.egState == 1) {
        unsigned lowest = 0;
        for (unsigned b = 0; b < 13; ++b) {
            if ((k.egTimer >> b) & 1u) {
                lowest = b + 1;
                break;
            }
        }
        k.egAdd = static_cast<uint8_t>(lowest);
        k.egTimerLow = static_cast<uint8_t>(k.egTimer & 3);
    }
    // The timer moves every second frame, but passing 36 bits earns one extra step on the frame
    // after.
    if (k.egState == 1 || k.egTimerWrapped) {
        const uint64_t next = k.egTimer + 1;
        k.egTimerWrapped = (next >> 36) != 0;
        k.egTimer = next & ((uint64_t{1} << 36) - 1);
    } else {
        k.egTimerWrapped = false;
    }
    k.egState ^= 1;
}

void Opl3Synth::computeFrame(int32_t& left, int32_t& right) {
    for (unsigned s = 0; s < 15; ++s) {
        computeSlot(s);
    }
    // Slots 15 to 35 still hold the last frame's outputs here, and slots 33 to 35 do for the right
    // sum.
    const int32_t leftSum = sumOutputs(true);
    for (unsigned s = 15; s < 33; ++s) {
        computeSlot(s);
    }
    const int32_t rightSum = sumOutputs(false);
    for (unsigned s = 33; s < 36; ++s) {
        computeSlot(s);
    }
    if (trackingPeaks_) {
        trackPeaks();
    }
    left = std::clamp(leftSum, -32768, 32767);
    // The right side comes out one frame late. It is stored unclipped and must be read before the
    // new sum replaces it.
    right = std::clamp(previousRight_, -32768, 32767);
    previousRight_ = rightSum;
    // Last, so that all slots of the frame see the same tremolo, vibrato and envelope clocks.
    advanceClocks();
}
