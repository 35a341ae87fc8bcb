// Riffs beside the pattern: their line steps, their in-riff jumps and the transposition of their
// notes.
#include "player/byte_width.h"
#include "player/tune_image.h"
#include "player/tune_player.h"
#include "voice/opl3_layout.h"

namespace {

using namespace tune_image;

constexpr int highestOctave = opl3::highestBlock;

// Instrument riff columns name operators: 1..4 are operators 0..3, and the count goes round
// again from column 5; column 0 addresses operator 0 as well.
constexpr uint8_t operatorIndexMask = 3;
uint8_t operatorOfColumn(uint8_t column) {
    return column == 0 ? 0 : static_cast<uint8_t>((column - 1) & operatorIndexMask);
}

bool isRecordFor(const uint8_t* record, uint8_t line) {
    return record != nullptr && (*record & lineNumberMask) == line;
}

// Counts the riff's tick down; true when a line step is due, with the line it plays. A stopped
// riff clears its effects on every tick, so none of them outlives it.
bool lineStepDue(RiffState& riff, uint8_t& playing) {
    if (riff.countdown == 0) {
        TunePlayer::clearEffects(riff.effects);
        return false;
    }
    riff.countdown = wrap8(riff.countdown - 1);
    if (riff.countdown != 0) {
        return false;
    }
    riff.countdown = riff.speed;
    playing = riff.line;
    riff.line = wrap8(riff.line + 1);
    // Decided before the line's entries run, which may set the countdown themselves.
    if (riff.line >= linesPerBlock) {
        riff.countdown = 0;
    }
    TunePlayer::clearEffects(riff.effects);
    return true;
}

// A jump is carried by the first entry of the record the riff is about to reach. It is decoded
// with a column memory of its own, so the riff's is neither read nor changed.
void takeJumpAhead(TunePlayer& player, RiffState& riff, const uint8_t* next, bool isChannelRiff) {
    if (!isRecordFor(next, riff.line)) {
        return;
    }
    const uint8_t* lookAhead = next + 1;
    uint8_t unusedColumn = 0;
    player.decodeEntry(lookAhead, unusedColumn);
    if (player.noteCommand == commandLineJump && player.noteParameter < linesPerBlock) {
        riff.line = player.noteParameter;
        riff.position = TunePlayer::seekLine(riff.start, player.noteParameter, isChannelRiff);
    }
}

int8_t clampOctave(int octave) {
    if (octave < 0) {
        return 0;
    }
    return static_cast<int8_t>(octave > highestOctave ? highestOctave : octave);
}

}  // namespace

// The entries are executed here rather than in helpers: this function and executeNote stay the
// only two on the recursion that nesting bounds.
void TunePlayer::stepRiff(uint8_t channel, RiffState& riff, bool isChannelRiff) {
    uint8_t playing = 0;
    if (!lineStepDue(riff, playing)) {
        return;
    }
    const uint8_t* p = riff.position;
    if (isRecordFor(p, playing)) {
        const uint8_t startCount = riff.startCount;
        const uint8_t lineByte = *p++;
        if (isChannelRiff) {
            // One entry per line; its column and last-entry bit mean nothing here.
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
    takeJumpAhead(*this, riff, p, isChannelRiff);
}

// The octave shift is applied, and clamped, before the note shift borrows an octave. Worked in
// int: shifted notes and octaves can leave the byte's range before they are brought back.
void TunePlayer::applyTransposition(int8_t transposeNote, int8_t transposeOctave) {
    if (noteNumber < 1 || noteNumber > voice::notesPerOctave) {
        return;
    }
    const int octaveShift = transposeOctave - RiffState::referenceOctave;
    if (octaveShift != 0) {
        noteOctave = clampOctave(noteOctave + octaveShift);
    }
    const int noteShift = transposeNote - RiffState::referenceNote;
    if (noteShift == 0) {
        return;
    }
    int note = noteNumber + noteShift;
    if (note < 1) {
        note += voice::notesPerOctave;
        if (noteOctave > 0) {
            --noteOctave;
        } else {
            note = 1;  // nothing lies below octave 0: hold at its lowest note
        }
    }
    noteNumber = static_cast<int8_t>(note);
}
