// One decoded entry taking effect on one channel: tone-slide aim, instrument change, riff starts,
// the note and the command, always in that order.
#include "player/byte_width.h"
#include "player/tune_image.h"
#include "player/tune_player.h"
#include "voice/opl3_layout.h"

namespace {

using namespace tune_image;

static_assert(noteKeyOff == voice::keyOffNote, "the tune's key-off note is the voice's");

// Channel riff parameters and feedback parameters are two decimal digits: riff number and
// channel, or channel half and feedback.
constexpr uint8_t decimalBase = 10;
constexpr uint8_t riffParameterLimit = TunePlayer::riffNumbers * decimalBase;

// The volume slide parameter, read as a signed byte, slides down below this and up above it.
constexpr int8_t volumeSlidePivot = 50;

bool isTableNote(int8_t note) {
    return note >= 1 && note <= voice::notesPerOctave;
}

bool startsChannelRiff(uint8_t command) {
    return command == commandChannelRiff || command == commandTransposedChannelRiff;
}

// Each source runs its slides in a slot of its own, so that they act side by side.
EffectSlot& effectSlotOf(ChannelState& state, NoteSource source) {
    switch (source) {
        case NoteSource::Pattern:
            return state.effects;
        case NoteSource::ChannelRiff:
            return state.channelRiff.effects;
        default:
            return state.instrumentRiff.effects;
    }
}

// Volume slide parameters 0..49 and 128..255 (as a signed byte, below 50) slide down by that
// amount; 50..127 slide up by the amount above 50.
int8_t volumeSlideOf(uint8_t parameter) {
    if (asSignedByte(parameter) < volumeSlidePivot) {
        return asSignedByte(parameter);
    }
    return asSignedByte(wrap8(volumeSlidePivot - parameter));
}

// Sets a riff up at its first line with the countdown at 1, so that the step its starter makes
// at once plays line 0. A riff transposed to a note takes that note's octave and note.
void setUpRiff(RiffState& riff, const uint8_t* block, uint8_t speed, bool transposed, int8_t note,
               int8_t octave) {
    riff.start = block;
    riff.position = block;
    riff.line = 0;
    riff.speed = speed;
    riff.lastInstrument = 0;
    riff.transposeOctave = transposed ? octave : RiffState::referenceOctave;
    riff.transposeNote = transposed ? note : RiffState::referenceNote;
    riff.countdown = 1;
    ++riff.startCount;
}

// Parameters of 100 and more would name riff numbers the table lacks; like channel number 0
// they name no riff.
const uint8_t* channelRiffBlock(const TunePlayer& player, uint8_t parameter) {
    if (parameter >= riffParameterLimit) {
        return nullptr;
    }
    const uint8_t riffChannel = parameter % decimalBase;
    if (riffChannel == 0) {
        return nullptr;
    }
    return player.riffs[parameter / decimalBase][riffChannel - 1];
}

// Programs the channel for its new instrument and arms a retrigger; false, with nothing else
// done, for an instrument without a chip voice (the channel keeps it all the same).
bool giveInstrument(TunePlayer& player, uint8_t channel, const InstrumentSlot& instrument) {
    ChannelState& state = player.channels[channel];
    state.instrument = &instrument;
    if (instrument.algorithm == noVoiceAlgorithm) {
        return false;
    }
    player.programInstrument(channel);
    state.keyFlags |= keyOnPending | keyOffPending;
    TunePlayer::clearEffects(state.instrumentRiff.effects);
    return true;
}

// An instrument without a riff, or with riff speed 0, stops the one that runs; true when the
// instrument's riff is set up to play.
bool setUpInstrumentRiff(RiffState& riff, const InstrumentSlot& instrument, int8_t note,
                         int8_t octave) {
    if (instrument.riff == nullptr || instrument.riffSpeed == 0) {
        riff.countdown = 0;
        return false;
    }
    setUpRiff(riff, instrument.riff, instrument.riffSpeed, isTableNote(note), note, octave);
    return true;
}

// A parameter that names no riff stops the channel riff; true when a riff is set up to play.
// Channel riffs run at the song's speed of the moment.
bool setUpChannelRiff(TunePlayer& player, RiffState& riff, uint8_t parameter, bool transposed,
                      int8_t note, int8_t octave) {
    TunePlayer::clearEffects(riff.effects);
    const uint8_t* block = channelRiffBlock(player, parameter);
    riff.position = block;
    if (block == nullptr) {
        riff.countdown = 0;
        return false;
    }
    setUpRiff(riff, block, player.speed, transposed, note, octave);
    return true;
}

void aimToneSlide(TunePlayer& player, uint8_t channel, EffectSlot& slot, int8_t note, int8_t octave,
                  uint8_t parameter) {
    if (isTableNote(note)) {
        slot.targetOctave = asUnsignedByte(octave);
        slot.targetFrequency = noteFrequencies[note - 1];
    }
    if (parameter != 0) {
        slot.slideSpeed = asSignedByte(parameter);
    }
    player.aimSlide(channel, slot);
}

// A note taken as a riff's transposition is not keyed; an instrument without a chip voice keys
// nothing, and a key-off it meets stays pending.
void playNote(TunePlayer& player, uint8_t channel, int8_t note, int8_t octave) {
    ChannelState& state = player.channels[channel];
    if (note == noteKeyOff) {
        state.keyFlags |= keyOffPending;
    }
    if (state.instrument == nullptr || state.instrument->algorithm < noVoiceAlgorithm) {
        player.keyNote(channel, octave, note);
    }
}

// Pattern speed commands set the song's speed; a riff's set that riff's own.
void setSpeed(TunePlayer& player, ChannelState& state, NoteSource source, uint8_t parameter) {
    if (source == NoteSource::Pattern) {
        player.speed = parameter;
        player.speedCountdown = parameter;
        return;
    }
    RiffState& riff = source == NoteSource::ChannelRiff ? state.channelRiff : state.instrumentRiff;
    riff.speed = parameter;
    riff.countdown = parameter;
}

void executeCommand(TunePlayer& player, uint8_t channel, EffectSlot& slot, uint8_t command,
                    uint8_t parameter, NoteSource source, uint8_t operatorIndex) {
    const bool fromInstrumentRiff = source == NoteSource::InstrumentRiff;
    switch (command) {
        case commandPitchSlideUp:
            slot.pitchSlide = asSignedByte(parameter);
            break;
        case commandPitchSlideDown:
            slot.pitchSlide = asSignedByte(wrap8(0 - parameter));
            break;
        case commandToneAndVolumeSlide:
            slot.volumeSlide = volumeSlideOf(parameter);
            if (parameter != 0) {
                slot.slideSpeed = asSignedByte(parameter);
            }
            player.aimSlide(channel, slot);
            break;
        case commandVolumeSlide:
            slot.volumeSlide = volumeSlideOf(parameter);
            break;
        case commandSetVolume:
            player.setChannelVolume(channel, parameter);
            break;
        case commandLineJump:
            // Riffs take their jumps themselves, when they reach the line that holds one.
            if (source == NoteSource::Pattern && parameter < linesPerBlock) {
                player.lineJump = asSignedByte(parameter);
            }
            break;
        case commandSpeed:
            setSpeed(player, player.channels[channel], source, parameter);
            break;
        case commandOperatorMultiplier:
            if (fromInstrumentRiff) {
                player.setOperatorMultiplier(channel, operatorIndex, parameter);
            }
            break;
        case commandChannelFeedback:
            if (fromInstrumentRiff) {
                player.setChannelFeedback(channel, parameter / decimalBase,
                                          parameter % decimalBase);
            }
            break;
        case commandOperatorLevel:
            if (fromInstrumentRiff) {
                player.setOperatorLevel(channel, operatorIndex, parameter);
            }
            break;
        default:
            break;
    }
}

// Counts one execution in progress for as long as it runs, whichever way it returns.
class NestingLevel {
  public:
    explicit NestingLevel(uint8_t& nesting) : nesting_(nesting) { ++nesting_; }
    ~NestingLevel() { --nesting_; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

  private:
    uint8_t& nesting_;
};

}  // namespace

void TunePlayer::clearEffects(EffectSlot& slot) {
    slot.pitchSlide = 0;
    slot.volumeSlide = 0;
    slot.slideDirection = 0;
}

// The riff starts call stepRiff from here rather than from a helper: this function and stepRiff
// stay the only two on the recursion that nesting bounds.
void TunePlayer::executeNote(uint8_t channel, int8_t note, int8_t octave, uint8_t instrument,
                             uint8_t command, uint8_t parameter, NoteSource source,
                             uint8_t operatorIndex) {
    if (nesting >= maxNesting) {
        return;
    }
    const NestingLevel level(nesting);
    ChannelState& state = channels[channel];
    EffectSlot& slot = effectSlotOf(state, source);

    // A tone slide changes no instrument, starts no riff and keys no note.
    if (command == commandToneSlide) {
        aimToneSlide(*this, channel, slot, note, octave, parameter);
        return;
    }

    // A note that a riff takes as its transposition is not keyed as well.
    bool noteTaken = false;
    // Instrument bytes 128..255 name no slot: the entry goes on as one without an instrument.
    if (instrument != 0 && instrument <= maxInstrumentNumber) {
        const InstrumentSlot* previous = state.instrument;
        const InstrumentSlot& next = instruments[instrument - 1];
        if (!giveInstrument(*this, channel, next)) {
            return;
        }
        // An instrument riff that names its own instrument goes on from where it is.
        const bool riffGoesOn = source == NoteSource::InstrumentRiff && &next == previous;
        if (!riffGoesOn && setUpInstrumentRiff(state.instrumentRiff, next, note, octave)) {
            noteTaken = isTableNote(note);
            stepRiff(channel, state.instrumentRiff, false);
        }
    }

    if (startsChannelRiff(command)) {
        const bool transposed = command == commandTransposedChannelRiff && isTableNote(note);
        if (setUpChannelRiff(*this, state.channelRiff, parameter, transposed, note, octave)) {
            noteTaken = noteTaken || transposed;
            stepRiff(channel, state.channelRiff, true);
        }
    }

    if (!noteTaken && note > 0) {
        playNote(*this, channel, note, octave);
    }
    executeCommand(*this, channel, slot, command, parameter, source, operatorIndex);
}
