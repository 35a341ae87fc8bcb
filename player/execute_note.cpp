// One decoded entry taking effect on one channel: tone-slide aim, instrument change, riff starts,
// the note and the command, always in that order.
#include "player/tune_image.h"
#include "player/tune_player.h"
#include "voice/opl3_layout.h"

namespace {

bool isTableNote(int8_t note) {
    return note >= 1 && note <= 12;
}

// A riff started without a note of its own plays as written: note 12 in octave 3 is the riff's
// reference point.
void setTransposition(RiffState& riff, int8_t note, int8_t octave, bool fromNote) {
    riff.transposeOctave = fromNote ? octave : 3;
    riff.transposeNote = fromNote ? note : 12;
}

// Volume slide parameters 0..49 and 128..255 (as a signed byte, below 50) slide down by that
// amount; 50..127 slide up by the amount above 50.
int8_t volumeSlideOf(uint8_t parameter) {
    if (static_cast<int8_t>(parameter) < 50) {
        return static_cast<int8_t>(parameter);
    }
    return static_cast<int8_t>(50 - parameter);
}

}  // namespace

void TunePlayer::clearEffects(EffectSlot& slot) {
    slot.pitchSlide = 0;
    slot.volumeSlide = 0;
    slot.slideDirection = 0;
}

void TunePlayer::executeNote(uint8_t channel, int8_t note, int8_t octave, uint8_t instrument,
                             uint8_t command, uint8_t parameter, NoteSource source,
                             uint8_t operatorIndex) {
    using namespace tune_image;
    if (nesting >= maxNesting) {
        return;
    }
    ++nesting;
    ChannelState& state = channels[channel];
    EffectSlot& slot = source == NoteSource::Pattern       ? state.effects
                       : source == NoteSource::ChannelRiff ? state.channelRiff.effects
                                                           : state.instrumentRiff.effects;
    bool noteTaken = false;

    if (command == commandToneSlide) {
        if (isTableNote(note)) {
            slot.targetOctave = static_cast<uint8_t>(octave);
            slot.targetFrequency = noteFrequencies[note - 1];
        }
        if (parameter != 0) {
            slot.slideSpeed = static_cast<int8_t>(parameter);
        }
        aimSlide(channel, slot);
        --nesting;
        return;
    }

    // Instrument bytes 128..255 name no slot: the entry goes on as one without an instrument.
    if (instrument != 0 && instrument <= maxInstrumentNumber) {
        const InstrumentSlot* previous = state.instrument;
        const InstrumentSlot* next = &instruments[instrument - 1];
        state.instrument = next;
        if (next->algorithm == noVoiceAlgorithm) {
            --nesting;
            return;
        }
        programInstrument(channel);
        state.keyFlags |= keyOnPending | keyOffPending;
        RiffState& riff = state.instrumentRiff;
        clearEffects(riff.effects);
        // An instrument riff that names its own instrument goes on from where it is.
        if (source != NoteSource::InstrumentRiff || next != previous) {
            if (next->riff == nullptr || next->riffSpeed == 0) {
                riff.countdown = 0;
            } else {
                riff.start = next->riff;
                riff.position = next->riff;
                riff.line = 0;
                riff.speed = next->riffSpeed;
                riff.lastInstrument = 0;
                noteTaken = isTableNote(note);
                setTransposition(riff, note, octave, noteTaken);
                riff.countdown = 1;
                ++riff.startCount;
                stepRiff(channel, riff, false);
            }
        }
    }

    if (command == commandChannelRiff || command == commandTransposedChannelRiff) {
        RiffState& riff = state.channelRiff;
        clearEffects(riff.effects);
        // Parameters of 100 and more would name riff numbers the table lacks; like channel
        // number 0 they name no riff and stop the channel riff.
        const uint8_t* block = nullptr;
        if (parameter < 100) {
            const uint8_t riffChannel = parameter % 10;
            if (riffChannel != 0) {
                block = riffs[parameter / 10][riffChannel - 1];
            }
        }
        riff.position = block;
        if (block == nullptr) {
            riff.countdown = 0;
        } else {
            riff.start = block;
            riff.line = 0;
            riff.speed = speed;
            riff.lastInstrument = 0;
            const bool transposed = command == commandTransposedChannelRiff && isTableNote(note);
            noteTaken = noteTaken || transposed;
            setTransposition(riff, note, octave, transposed);
            riff.countdown = 1;
            ++riff.startCount;
            stepRiff(channel, riff, true);
        }
    }

    if (!noteTaken && note > 0) {
        if (note == noteKeyOff) {
            state.keyFlags |= keyOffPending;
        }
        if (state.instrument == nullptr || state.instrument->algorithm < noVoiceAlgorithm) {
            keyNote(channel, octave, note);
        }
    }

    switch (command) {
        case commandPitchSlideUp:
            slot.pitchSlide = static_cast<int8_t>(parameter);
            break;
        case commandPitchSlideDown:
            slot.pitchSlide = static_cast<int8_t>(static_cast<uint8_t>(0u - parameter));
            break;
        case commandToneAndVolumeSlide:
            slot.volumeSlide = volumeSlideOf(parameter);
            if (parameter != 0) {
                slot.slideSpeed = static_cast<int8_t>(parameter);
            }
            aimSlide(channel, slot);
            break;
        case commandVolumeSlide:
            slot.volumeSlide = volumeSlideOf(parameter);
            break;
        case commandSetVolume:
            setChannelVolume(channel, parameter);
            break;
        case commandLineJump:
            if (source == NoteSource::Pattern && parameter < linesPerBlock) {
                lineJump = static_cast<int8_t>(parameter);
            }
            break;
        case commandSpeed:
            if (source == NoteSource::Pattern) {
                speed = parameter;
                speedCountdown = parameter;
            } else {
                RiffState& riff =
                    source == NoteSource::ChannelRiff ? state.channelRiff : state.instrumentRiff;
                riff.speed = parameter;
                riff.countdown = parameter;
            }
            break;
        case commandOperatorMultiplier:
            if (source == NoteSource::InstrumentRiff) {
                setOperatorMultiplier(channel, operatorIndex, parameter);
            }
            break;
        case commandChannelFeedback:
            if (source == NoteSource::InstrumentRiff) {
                setChannelFeedback(channel, static_cast<int16_t>(parameter / 10),
                                   static_cast<uint8_t>(parameter % 10));
            }
            break;
        case commandOperatorLevel:
            if (source == NoteSource::InstrumentRiff) {
                setOperatorLevel(channel, operatorIndex, parameter);
            }
            break;
        default:
            break;
    }
    --nesting;
}
