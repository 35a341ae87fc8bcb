// One slot through a chunk: envelope, phase, then its output frame by frame from the phase plus
// its modulation and the envelope's attenuation. Only slots with self-feedback need the frames
// one after another; the others read arrays. A slot 72 dB or more down has no size left, only
// the sign of its half-wave (0, or -1 where the wave is negative), so it skips the tables.
#include <algorithm>

#include "synth/opl3_synth.h"
#include "synth/opl3_tables.h"

using opl3::Channel;
using opl3::EgPhase;
using opl3::Input;
using opl3::Slot;

namespace {

inline int16_t sizedOutput(const opl3::Tables& t, uint16_t entry, uint32_t level) {
    const uint32_t v = std::min<uint32_t>((entry & opl3::waveLogMask) + level, 0x1FFF);
    const int16_t size = t.size[v];
    return static_cast<int16_t>((entry & opl3::waveNegative) ? ~size : size);
}

inline uint32_t phaseWith(uint16_t phase, int32_t modulation) {
    return (phase + static_cast<uint32_t>(modulation)) & 0x3FF;
}

// Waveforms 1, 2, 3 and 5 have no negative half: silent, they give 0.
inline bool hasNegativeHalf(unsigned waveform) {
    return waveform == 0 || waveform == 4 || waveform == 6 || waveform == 7;
}

void soundingOutputs(const opl3::Tables& t, const uint16_t* wave, const uint16_t* phase,
                     const int16_t* modulation, const uint16_t* level, unsigned n, int16_t* out) {
    for (unsigned f = 0; f < n; ++f) {
        out[f] = sizedOutput(t, wave[phaseWith(phase[f], modulation[f])], level[f]);
    }
}

// The first operator's feedback: the sum of its last two outputs, scaled.
void feedbackOutputs(const opl3::Tables& t, const uint16_t* wave, const uint16_t* phase,
                     const uint16_t* level, unsigned n, unsigned feedback, Slot& slot,
                     int16_t* out) {
    const unsigned shift = 9 - feedback;
    int32_t previous = slot.previousOut;
    int32_t current = slot.out;
    for (unsigned f = 0; f < n; ++f) {
        const int32_t modulation = (previous + current) >> shift;
        previous = current;
        current = sizedOutput(t, wave[phaseWith(phase[f], modulation)], level[f]);
        out[f] = static_cast<int16_t>(current);
    }
}

// Silent in waveforms 0, 6 and 7: negative in the half where phase bit 9 is set.
void silentSigns(const uint16_t* phase, const int16_t* modulation, unsigned n, int16_t* out) {
    for (unsigned f = 0; f < n; ++f) {
        out[f] =
            static_cast<int16_t>(-static_cast<int32_t>(phaseWith(phase[f], modulation[f]) >> 9));
    }
}

// Silent in waveform 4: negative only in the second quarter.
void silentAlternatingSigns(const uint16_t* phase, const int16_t* modulation, unsigned n,
                            int16_t* out) {
    for (unsigned f = 0; f < n; ++f) {
        out[f] =
            static_cast<int16_t>((phaseWith(phase[f], modulation[f]) & 0x300) == 0x100 ? -1 : 0);
    }
}

}  // namespace

void Opl3Synth::runSlot(unsigned index, unsigned n, uint32_t tremolo, unsigned vibratoPosition,
                        bool rhythm) {
    const opl3::Tables& t = opl3::tables();
    Slot& slot = slots_[index];
    const Channel& ch = channels_[slot.channel];
    int16_t* out = outs_[index] + 1;
    const bool keyOn = slot.key != 0 && slot.egPhase == EgPhase::Release;
    const bool silent = runEnvelope(slot, n, tremolo, keyOn, level_);
    const unsigned waveform = slot.waveform;

    const uint16_t* phase = phase_;
    if (rhythm &&
        (index == opl3::hiHatSlot || index == opl3::snareSlot || index == opl3::cymbalSlot)) {
        if (index == opl3::snareSlot) {
            runPhase(slot, n, vibratoPosition, keyOn, phase_);  // its own phase runs unheard
        }
        phase = rhythmPhase_[index == opl3::hiHatSlot ? 0 : index == opl3::snareSlot ? 1 : 2];
    } else if (silent && !hasNegativeHalf(waveform) && index != opl3::hiHatSlot) {
        slot.accumulator += n * phaseIncrement(slot, vibratoPosition);
        std::fill(out, out + n, int16_t{0});
        return;
    } else {
        runPhase(slot, n, vibratoPosition, keyOn, phase_);
        if (index == opl3::hiHatSlot) {
            hiHatPhase_ = phase_[n - 1];
        }
    }

    const uint16_t* wave = t.wave[waveform];
    if (slot.input == Input::Feedback && ch.feedback != 0) {
        feedbackOutputs(t, wave, phase, level_, n, ch.feedback, slot, out);
        return;
    }
    const int16_t* modulation = slot.input == Input::Slot ? outs_[slot.inputSlot] + 1 : zeros_;
    if (!silent) {
        soundingOutputs(t, wave, phase, modulation, level_, n, out);
    } else if (!hasNegativeHalf(waveform)) {
        std::fill(out, out + n, int16_t{0});
    } else if (waveform == 4) {
        silentAlternatingSigns(phase, modulation, n, out);
    } else {
        silentSigns(phase, modulation, n, out);
    }
}
