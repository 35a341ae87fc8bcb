// The player record: one tune's complete playback state and the operations that turn the tune,
// tick by tick, into OPL3 register writes. Freestanding: no heap, no exceptions, no library
// beyond the fixed-width integer headers, so the DOS program and the native tools share it.
#ifndef FMTUNE_PLAYER_TUNE_PLAYER_H
#define FMTUNE_PLAYER_TUNE_PLAYER_H

#include <stddef.h>
#include <stdint.h>

#include "voice/channel_voice.h"
#include "voice/instrument_programming.h"
#include "voice/instrument_slot.h"
#include "voice/note_keying.h"
#include "voice/opl3_layout.h"
#include "voice/register_shadow.h"

// Where an entry handed to executeNote comes from: it picks the effect slot the entry's effects
// go to and which commands act.
enum class NoteSource : uint8_t { Pattern = 0, ChannelRiff = 1, InstrumentRiff = 2 };

struct EffectSlot {
    int8_t pitchSlide = 0;
    int8_t volumeSlide = 0;
    uint16_t targetFrequency = 0;
    uint8_t targetOctave = 0;
    int8_t slideSpeed = 0;
    int8_t slideDirection = 0;
};

struct RiffState {
    // A riff's transposition is measured from note 12 in octave 3: started there, or without a
    // note, it plays as written.
    static constexpr int8_t referenceOctave = 3;
    static constexpr int8_t referenceNote = 12;

    EffectSlot effects;
    const uint8_t* position = nullptr;
    const uint8_t* start = nullptr;
    uint8_t line = 0;
    uint8_t speed = 0;
    uint8_t countdown = 0;  // 0 = stopped
    int8_t transposeOctave = 0;
    int8_t transposeNote = 0;
    uint8_t lastInstrument = 0;
    // Bumped by every start, so that a line step can tell that one of its own entries restarted
    // the riff under it.
    uint8_t startCount = 0;
};

// The voice part (instrument, volume, detune, key flags, pitch) is the voice's own record.
struct ChannelState : ChannelVoice {
    uint8_t lastInstrument = 0;
    EffectSlot effects;
    RiffState channelRiff;
    RiffState instrumentRiff;
};

// writeRegister, writeContext, registers and the one write path setRegister come from the voice's
// RegisterShadow, so that the voice operations write the chip without knowing the sequencer.
struct TunePlayer : RegisterShadow {
    static constexpr uint8_t instrumentCount = 127;
    static constexpr uint8_t patternCount = 100;
    static constexpr uint8_t riffNumbers = 10;
    static constexpr uint8_t riffChannels = playerChannelCount;  // a channel riff per channel
    static constexpr uint8_t maxNesting = 8;

    InstrumentSlot instruments[instrumentCount];
    ChannelState channels[playerChannelCount];
    uint32_t tickCount = 0;
    uint32_t ordersSeen[4] = {};
    bool repeated = false;
    int16_t tickRate = 0;
    const uint8_t* orderList = nullptr;
    const uint8_t* patterns[patternCount] = {};
    const uint8_t* riffs[riffNumbers][riffChannels] = {};
    const uint8_t* patternPosition = nullptr;
    bool ready = false;
    uint8_t speed = 0;
    uint8_t orderCount = 0;
    uint8_t speedCountdown = 0;
    uint8_t orderIndex = 0;
    uint8_t line = 0;
    uint8_t nesting = 0;
    uint8_t masterVolume = 0;
    int8_t lineJump = 0;
    int8_t noteNumber = 0;
    int8_t noteOctave = 0;
    uint8_t noteInstrument = 0;
    uint8_t noteCommand = 0;
    uint8_t noteParameter = 0;

    // Loading and reset.
    void load(const uint8_t* image, RegisterWriter writer, void* context);
    void reset();
    // Instrument 1..127 given other contents, as an editor shapes it; other numbers change
    // nothing. Channels point into the table, so one holding the instrument takes the new
    // contents from its next programming on, and what sounds goes on.
    void setInstrument(uint8_t number, const InstrumentSlot& slot) {
        if (number >= 1 && number <= instrumentCount) {
            instruments[number - 1] = slot;
        }
    }
    const uint8_t* selectPattern();

    // Sequencer.
    bool tick();
    void advanceLine();
    void executeNote(uint8_t channel, int8_t note, int8_t octave, uint8_t instrument,
                     uint8_t command, uint8_t parameter, NoteSource source, uint8_t operatorIndex);
    static void clearEffects(EffectSlot& slot);
    void stepRiff(uint8_t channel, RiffState& riff, bool isChannelRiff);
    void applyTransposition(int8_t transposeNote, int8_t transposeOctave);
    void applyEffects(uint8_t channel, EffectSlot& slot);
    void slidePitch(uint8_t channel, EffectSlot& slot, int16_t amount, bool isToneSlide);
    void aimSlide(uint8_t channel, EffectSlot& slot);
    bool decodeEntry(const uint8_t*& position, uint8_t& lastInstrument);
    static const uint8_t* seekLine(const uint8_t* start, uint8_t line, bool oneEntryPerLine);

    // Voice programming: the channel's voice record and the master volume handed to the voice.
    void programInstrument(uint8_t channel) {
        voice::programInstrument(*this, channel, channels[channel], masterVolume);
    }
    void setChannelVolume(uint8_t channel, uint8_t volume) {
        voice::setChannelVolume(*this, channel, channels[channel], volume, masterVolume);
    }
    void setOperatorMultiplier(uint8_t channel, uint8_t operatorIndex, uint8_t value) {
        voice::setOperatorMultiplier(*this, channel, operatorIndex, value);
    }
    void setOperatorLevel(uint8_t channel, uint8_t operatorIndex, uint8_t value) {
        voice::setOperatorLevel(*this, channel, operatorIndex, value);
    }
    void setChannelFeedback(uint8_t channel, int16_t which, uint8_t value) {
        voice::setChannelFeedback(*this, channel, which, value);
    }
    void keyNote(uint8_t channel, int8_t octave, int8_t note) {
        voice::keyNote(*this, channel, channels[channel], octave, note);
    }
};

#endif
