// Riffs beside the pattern: their line steps, their in-riff jumps and the transposition of their
// notes.
#include "player/tune_image.h"
#include "player/tune_player.h"

namespace {

// Instrument riff columns name operators: 1..4 are operators 0..3, and the count goes round
// again from column 5; column 0 addresses operator 0 as well.
uint8_t operatorOfColumn(uint8_t column) {
    return column == 0 ? 0 : static_cast<uint8_t>((column - 1) & 3);
}

}  // namespace

void TunePlayer::stepRiff(uint8_t channel, RiffState& riff, bool isChannelRiff) {
    using namespace tune_image;
    if (riff.countdown == 0) {
        clearEffects(riff.effects);
        return;
    }
    riff.countdown = static_cast<uint8_t>(riff.countdown - 1);
    if (riff.countdown != 0) {
        return;
    }
    riff.countdown = riff.speed;
    const uint8_t playing = riff.line;
    riff.line = static_cast<uint8_t>(riff.line + 1);
    if (riff.line >= linesPerBlock) {
        riff.countdown = 0;
    }
    clearEffects(riff.effects);

    const uint8_t* p = riff.position;
    if (p != nullptr && (*p & lineNumberMask) == playing) {
        const uint8_t startCount = riff.startCount;
        const uint8_t lineByte = *p++;
        if (isChannelRiff) {
            decodeEntry(p, riff.lastInstrument);
            applyTransposition(riff.transposeNote, riff.transposeOctave);
            executeNote(channel, noteNumber, noteOctave, noteInstrument, noteCommand, noteParameter,
                        NoteSource::ChannelRiff, 0);
        } else {
            bool last;
            do {
                const uint8_t column = *p & entryColumnMask;
                last = decodeEntry(p, riff.lastInstrument);
                if (noteCommand != commandNoTranspose) {
                    applyTransposition(riff.transposeNote, riff.transposeOctave);
                }
                executeNote(channel, noteNumber, noteOctave, noteInstrument, noteCommand,
                            noteParameter, NoteSource::InstrumentRiff, operatorOfColumn(column));
            } while (!last);
        }
        if ((lineByte & lineLastRecord) != 0) {
            p = nullptr;
        }
        // An entry of this line started the riff again: the restart has already played its
        // first line and looked ahead from there, so the riff goes on from the restart, not
        // from this line's old read position.
        if (riff.startCount != startCount) {
            return;
        }
        riff.position = p;
    }

    // A jump is carried by the first entry of the record the riff is about to reach.
    if (p != nullptr && (*p & lineNumberMask) == riff.line) {
        const uint8_t* lookAhead = p + 1;
        uint8_t unusedColumn = 0;
        decodeEntry(lookAhead, unusedColumn);
        if (noteCommand == commandLineJump && noteParameter < linesPerBlock) {
            riff.line = noteParameter;
            riff.position = seekLine(riff.start, noteParameter, isChannelRiff);
        }
    }
}

void TunePlayer::applyTransposition(int8_t transposeNote, int8_t transposeOctave) {
    if (noteNumber < 1 || noteNumber > 12) {
        return;
    }
    const int16_t octaveShift = static_cast<int16_t>(transposeOctave - 3);
    if (octaveShift != 0) {
        int16_t octave = static_cast<int16_t>(noteOctave + octaveShift);
        if (octave < 0) {
            octave = 0;
        } else if (octave > 7) {
            octave = 7;
        }
        noteOctave = static_cast<int8_t>(octave);
    }
    const int16_t noteShift = static_cast<int16_t>(transposeNote - 12);
    if (noteShift == 0) {
        return;
    }
    int16_t note = static_cast<int16_t>(noteNumber + noteShift);
    if (note < 1) {
        note = static_cast<int16_t>(note + 12);
        if (noteOctave > 0) {
            noteOctave = static_cast<int8_t>(noteOctave - 1);
        } else {
            note = 1;  // nothing lies below octave 0: hold at its lowest note
        }
    }
    noteNumber = static_cast<int8_t>(note);
}
