// Reading line records in place: one channel entry at a time, or a search for a line.
#include "player/tune_image.h"
#include "player/tune_player.h"

// Consumes one entry of one to five bytes, in fixed order: channel byte, note, instrument, then
// command with parameter. Results stay in the note members until the next decode overwrites them;
// absent parts read as 0.
bool TunePlayer::decodeEntry(const uint8_t*& position, uint8_t& lastInstrument) {
    using namespace tune_image;
    const uint8_t channelByte = *position++;
    noteInstrument = 0;
    noteCommand = 0;
    noteParameter = 0;
    uint8_t noteValue = 0;
    if ((channelByte & entryHasNote) != 0) {
        const uint8_t noteByte = *position++;
        noteValue = noteByte & noteValueMask;
        if ((noteByte & noteReuseInstrument) != 0) {
            noteInstrument = lastInstrument;
        }
    }
    // Runs after the reuse case, so an explicit instrument wins and becomes the one later entries
    // reuse.
    if ((channelByte & entryHasInstrument) != 0) {
        noteInstrument = *position++;
        lastInstrument = noteInstrument;
    }
    if ((channelByte & entryHasCommand) != 0) {
        noteCommand = *position++;
        noteParameter = *position++;
    }
    noteNumber = static_cast<int8_t>(noteValue & noteNumberMask);
    noteOctave = static_cast<int8_t>((noteValue >> noteOctaveShift) & noteOctaveMask);
    return (channelByte & entryLast) != 0;
}

const uint8_t* TunePlayer::seekLine(const uint8_t* start, uint8_t line, bool oneEntryPerLine) {
    using namespace tune_image;
    const uint8_t* p = start;
    for (;;) {
        if ((*p & lineNumberMask) >= line) {
            return p;
        }
        if ((*p & lineLastRecord) != 0) {
            return nullptr;
        }
        ++p;
        for (;;) {
            const uint8_t channelByte = *p++;
            p += entryDataBytes(channelByte);
            if (oneEntryPerLine || (channelByte & entryLast) != 0) {
                break;
            }
        }
    }
}
