// Per-tick slides: pitch slides, volume slides and tone slides toward a target.
#include "player/byte_width.h"
#include "player/tune_player.h"
#include "voice/note_keying.h"
#include "voice/opl3_layout.h"

namespace {

// Pitches compare by block first, then by F-number.
int comparePitch(uint8_t octave, uint16_t frequency, uint8_t otherOctave, uint16_t otherFrequency) {
    if (octave != otherOctave) {
        return octave < otherOctave ? -1 : 1;
    }
    if (frequency != otherFrequency) {
        return frequency < otherFrequency ? -1 : 1;
    }
    return 0;
}

}  // namespace

void TunePlayer::applyEffects(uint8_t channel, EffectSlot& slot) {
    if (slot.pitchSlide != 0) {
        slidePitch(channel, slot, slot.pitchSlide, false);
    }
    if (slot.volumeSlide != 0) {
        // Worked wider than a byte: a stored instrument volume above 64 slid upward must still
        // come out as "above 64", not wrap below it.
        int volume = channels[channel].volume - slot.volumeSlide;
        if (volume < 0) {
            volume = 0;
        } else if (volume > voice::fullVolume) {
            volume = voice::fullVolume;
        }
        setChannelVolume(channel, wrap8(volume));
    }
    if (slot.slideDirection != 0) {
        slidePitch(channel, slot, slot.slideDirection, true);
    }
}

void TunePlayer::slidePitch(uint8_t channel, EffectSlot& slot, int16_t amount, bool isToneSlide) {
    using namespace opl3;
    using namespace voice;
    ChannelState& state = channels[channel];
    uint16_t frequency = wrap16(state.frequency + amount);
    uint8_t octave = state.octave;
    if (frequency < slideLowestFrequency) {
        if (octave > 0) {
            --octave;
            frequency = wrap16(frequency + slideOctaveStep);
        } else {
            frequency = slideLowestFrequency;
        }
    } else if (frequency > slideHighestFrequency) {
        if (octave >= highestBlock) {
            frequency = slideHighestFrequency;
        } else {
            ++octave;
            frequency = wrap16(frequency - slideOctaveStep);
        }
    }
    if (isToneSlide) {
        const int side = comparePitch(octave, frequency, slot.targetOctave, slot.targetFrequency);
        const bool reached = amount >= 0 ? side >= 0 : side <= 0;
        if (reached) {
            frequency = slot.targetFrequency;
            octave = slot.targetOctave;
        }
    }
    state.frequency = frequency;
    state.octave = octave;
    voice::retune(*this, channel, state);
}

void TunePlayer::aimSlide(uint8_t channel, EffectSlot& slot) {
    const int8_t speedOfSlide = slot.slideSpeed;
    // A speed stored as 128..255 reads negative and is used as it is, whatever the target.
    if (speedOfSlide <= 0) {
        slot.slideDirection = speedOfSlide;
        return;
    }
    const ChannelState& state = channels[channel];
    const int side =
        comparePitch(state.octave, state.frequency, slot.targetOctave, slot.targetFrequency);
    slot.slideDirection = side > 0   ? asSignedByte(wrap8(-speedOfSlide))
                          : side < 0 ? speedOfSlide
                                     : 0;
}
