// A bounds-checked structural check for tune images that come from outside the program. load
// trusts its image; an image this check accepts is one that load and any number of ticks never
// read outside of, nor past the end of the block they are reading. Whatever else the image holds
// is accepted; parts of it that can never be heard are reported as warnings.
#ifndef FMTUNE_PLAYER_TUNE_CHECK_H
#define FMTUNE_PLAYER_TUNE_CHECK_H

#include <stddef.h>
#include <stdint.h>

// What a warning is about, so that a caller who knows where the bytes came from (tune source)
// can say it in its own terms; the offset says which part of the image.
enum class TuneFinding : uint8_t {
    BytesAfterImage,         // at the first byte after the riff list's terminator
    InstrumentWithoutSlot,   // at the record's number byte
    InstrumentRiffReplaced,  // at the earlier record's riff length
    PatternReplaced,         // at the earlier block's number byte
    RiffOfChannel0,          // at the identity byte
    RiffReplaced,            // at the earlier block's identity byte
    BytesAfterLastRecord,    // at the first byte after the block's last line record
    RecordsNeverPlay,        // at the first line record that never plays
    JumpHidesEntries,        // at the line record whose jump is taken before it plays
    OrderPositionUnreached,  // at the order entry
    PatternUnplayed,         // at the block's number byte
    RiffUnstarted,           // at the identity byte
    InstrumentRiffNoVoice,   // at the riff length
    InstrumentRiffSpeed0,    // at the riff length
    InstrumentRiffNotGiven,  // at the riff length
    InstrumentUndefined,     // at the first entry that plays and gives the instrument
    PatternMissing,          // at the order entry
    RiffMissing,             // at the first entry that plays and starts the riff
};

struct TuneWarning {
    uint32_t offset = 0;  // the first byte the warning is about
    TuneFinding finding = TuneFinding::BytesAfterImage;
    char reason[96] = {};  // without the offset, which the caller prints as it likes
};

struct TuneCheck {
    // Enough for every kind of warning to show; the rest are only counted.
    static constexpr uint8_t warningCapacity = 12;

    bool accepted = false;
    uint32_t offset = 0;        // the byte the reason is about
    char reason[128] = {};      // empty when accepted
    uint16_t warningCount = 0;  // all warnings found, which may exceed those kept
    TuneWarning warnings[warningCapacity];

    uint8_t keptWarnings() const {
        return warningCount < warningCapacity ? static_cast<uint8_t>(warningCount)
                                              : warningCapacity;
    }
};

// Fills `result` in place, for callers (the DOS program) that keep it in static storage.
void checkTuneImage(const uint8_t* data, size_t size, TuneCheck& result);

inline TuneCheck checkTuneImage(const uint8_t* data, size_t size) {
    TuneCheck result;
    checkTuneImage(data, size, result);
    return result;
}

#endif
