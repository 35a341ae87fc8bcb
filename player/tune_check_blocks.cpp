// The structural check's line record walks: one block at a time, read exactly as far as the
// sequencer can read it. Patterns are walked as if entered at line 0, which plays each record
// as early as any entry line can, up to a record whose line jump is sure to be taken; riffs are
// followed through their own jumps, and past line 63 when a speed command of their own keeps
// them running. Jumps that depend on the instrument an entry gives, riff restarts and speeds
// that stop a riff only ever shorten what is read, so they are left out.
#include "player/tune_check_walk.h"

namespace tune_check {

using namespace tune_image;

namespace {

constexpr uint8_t lastLine = linesPerBlock - 1;
constexpr uint8_t commandBytes = 2;  // command and parameter

}  // namespace

bool Checker::walkBlock(const BlockName& block, size_t at) {
    const size_t start = at + 2;
    const BlockSpan span{start, start + readU16(data_ + at)};
    BlockReach reach{start, false};
    const bool walked = block.kind == BlockName::Pattern ? walkPattern(block, span, reach)
                                                         : walkRiff(block, span, reach);
    if (walked) {
        warnUnplayedRest(block, span, reach);
    }
    return walked;
}

bool Checker::lineByteAt(const BlockName& block, const BlockSpan& span, size_t at) {
    if (at < span.end) {
        return true;
    }
    if (at == span.start) {
        ReasonText reason = failIn(block, at);
        reason << "the block at offset ";
        reason.hex(static_cast<uint32_t>(at)) << " is empty; it needs at least one line record";
    } else {
        ReasonText reason = failIn(block, at);
        reason << "the block ends at offset ";
        reason.hex(static_cast<uint32_t>(at))
            << " without a last line record (a line byte with bit 7 set)";
    }
    return false;
}

// The end of the line record at `record`, whose line byte is inside the span; entries that
// play are handed on when they do. A record that runs past the block fails the check, unless
// it is only probed.
bool Checker::recordEnd(const BlockName& block, const BlockSpan& span, size_t record,
                        RecordRead read, size_t& end) {
    const bool oneEntryPerLine = block.kind == BlockName::ChannelRiff;
    size_t q = record + 1;
    for (;;) {
        if (q >= span.end || entryDataBytes(data_[q]) > span.end - q - 1) {
            if (read == RecordRead::Probe) {
                return false;
            }
            ReasonText reason = failIn(block, record);
            reason << "line record at offset ";
            reason.hex(static_cast<uint32_t>(record)) << " runs past the block";
            return false;
        }
        const uint8_t channelByte = data_[q];
        if (read == RecordRead::Play) {
            entryPlays(block, q);
        }
        q += 1u + entryDataBytes(channelByte);
        if (oneEntryPerLine || (channelByte & entryLast) != 0) {
            end = q;
            return true;
        }
    }
}

bool Checker::walkPattern(const BlockName& block, const BlockSpan& span, BlockReach& reach) {
    size_t record = span.start;
    int16_t playedAt = -1;  // line step of the record played last
    for (;;) {
        if (!lineByteAt(block, span, record)) {
            return false;
        }
        const uint8_t lineByte = data_[record];
        if ((lineByte & lineNumberMask) >= linesPerBlock) {
            return true;  // the pattern ends before its line comes
        }
        // A record plays at its own line or, when it comes late, one line after the last.
        const int16_t line = lineByte & lineNumberMask;
        playedAt = line > playedAt ? line : static_cast<int16_t>(playedAt + 1);
        size_t next = 0;
        if (!recordEnd(block, span, record, RecordRead::Play, next)) {
            return false;
        }
        reach.heardEnd = next;
        reach.endedOnLast = (lineByte & lineLastRecord) != 0;
        // After line 63, or a line whose jump is taken, the pattern ends without looking at the
        // next record.
        if (reach.endedOnLast || playedAt == lastLine || endsPattern(record + 1, next)) {
            return true;
        }
        record = next;
    }
}

bool Checker::walkRiff(const BlockName& block, const BlockSpan& span, BlockReach& reach) {
    size_t position = span.start;
    bool hasPosition = true;
    uint8_t line = 0;
    uint8_t jumpsTaken[linesPerBlock / 8] = {};
    for (;;) {
        const uint8_t playing = line;
        line = static_cast<uint8_t>(line + 1);
        bool revived = false;
        if (!riffLineStep(block, span, playing, position, hasPosition, reach, revived)) {
            return false;
        }
        int16_t target = -1;
        if (hasPosition && !riffJumpTarget(block, span, line, position, target)) {
            return false;
        }
        // Past line 63 the line step stops the riff, unless an entry it played set the riff's
        // countdown again; line numbers end at 127, so the riff stops for good after that.
        const bool stopping = line >= linesPerBlock && !revived;
        if (target >= 0) {
            const size_t jumpRecord = position;
            const uint8_t bit = static_cast<uint8_t>(1u << (target & 7));
            uint8_t& taken = jumpsTaken[target >> 3];
            if (!seekLine(block, span, static_cast<uint8_t>(target), position, hasPosition)) {
                return false;
            }
            // From a jump target on, the riff goes the same way as the last time it got there.
            if ((taken & bit) != 0) {
                return true;
            }
            taken = static_cast<uint8_t>(taken | bit);
            readJumpRecord(block, span, jumpRecord, reach);
            line = static_cast<uint8_t>(target);
        }
        if (stopping) {
            return true;
        }
    }
}

// One riff line step: the record at the position plays when it is for the line due.
bool Checker::riffLineStep(const BlockName& block, const BlockSpan& span, uint8_t playing,
                           size_t& position, bool& hasPosition, BlockReach& reach, bool& revived) {
    if (!hasPosition) {
        return true;
    }
    if (!lineByteAt(block, span, position)) {
        return false;
    }
    const uint8_t lineByte = data_[position];
    if ((lineByte & lineNumberMask) != playing) {
        return true;
    }
    size_t next = 0;
    if (!recordEnd(block, span, position, RecordRead::Play, next)) {
        return false;
    }
    if (next > reach.heardEnd) {
        reach.heardEnd = next;
        reach.endedOnLast = (lineByte & lineLastRecord) != 0;
    }
    revived = setsRiffSpeed(position + 1, next);
    hasPosition = (lineByte & lineLastRecord) == 0;
    position = next;
    return true;
}

// Whether an entry of [entry, end), whole entries of a record, sets the riff's speed and so its
// countdown to something other than 0.
bool Checker::setsRiffSpeed(size_t entry, size_t end) const {
    while (entry < end) {
        const uint8_t channelByte = data_[entry];
        const size_t next = entry + 1 + entryDataBytes(channelByte);
        if ((channelByte & entryHasCommand) != 0 && data_[next - commandBytes] == commandSpeed &&
            data_[next - 1] != 0) {
            return true;
        }
        entry = next;
    }
    return false;
}

// Whether an entry of [entry, end), whole entries of a pattern's record, is sure to end the
// pattern after its line: a line jump on a channel, from an entry without an instrument byte
// (an instrument without a chip voice would make the entry drop its command).
bool Checker::endsPattern(size_t entry, size_t end) const {
    while (entry < end) {
        const uint8_t channelByte = data_[entry];
        const size_t next = entry + 1 + entryDataBytes(channelByte);
        const bool plain =
            (channelByte & (entryHasInstrument | entryHasCommand)) == entryHasCommand;
        if (plain && (channelByte & entryColumnMask) < playerChannelCount &&
            data_[next - commandBytes] == commandLineJump && data_[next - 1] < linesPerBlock) {
            return true;
        }
        entry = next;
    }
    return false;
}

// A riff's jump record is read, not played: it stands in for its line, which is how a riff
// loops. A record that is the jump and nothing else is thus heard in full; anything more in it
// (a note, an instrument, further entries) never plays, and is named.
void Checker::readJumpRecord(const BlockName& block, const BlockSpan& span, size_t record,
                             BlockReach& reach) {
    const uint8_t channelByte = data_[record + 1];
    // Only the first entry has been bounded. The rest may run past the block, which does not
    // matter while nothing reads it; it then takes the block's end with it.
    size_t end = span.end;
    recordEnd(block, span, record, RecordRead::Probe, end);
    if (end > reach.heardEnd) {
        reach.heardEnd = end;
        reach.endedOnLast = (data_[record] & lineLastRecord) != 0;
    }
    const bool moreEntries = block.kind != BlockName::ChannelRiff && (channelByte & entryLast) == 0;
    if (moreEntries || (channelByte & (entryHasNote | entryHasInstrument)) != 0) {
        ReasonText reason = warnIn(TuneFinding::JumpHidesEntries, block, record);
        reason << "the rest of the line record for row ";
        reason.hex2(data_[record] & lineNumberMask) << " after its jump never plays";
    }
}

// The look-ahead after a line step: the first entry of the record for the next line may carry a
// jump. `target` stays -1 without one.
bool Checker::riffJumpTarget(const BlockName& block, const BlockSpan& span, uint8_t line,
                             size_t position, int16_t& target) {
    if (!lineByteAt(block, span, position)) {
        return false;
    }
    if ((data_[position] & lineNumberMask) != line) {
        return true;
    }
    const size_t entry = position + 1;
    if (entry >= span.end || entryDataBytes(data_[entry]) > span.end - entry - 1) {
        ReasonText reason = failIn(block, position);
        reason << "line record at offset ";
        reason.hex(static_cast<uint32_t>(position)) << " runs past the block";
        return false;
    }
    const uint8_t channelByte = data_[entry];
    if ((channelByte & entryHasCommand) == 0) {
        return true;
    }
    const size_t command = entry + 1 + entryDataBytes(channelByte) - commandBytes;
    if (data_[command] == commandLineJump && data_[command + 1] < linesPerBlock) {
        target = data_[command + 1];
    }
    return true;
}

// The riff's search for its jump target: the first record for that line or a later one.
bool Checker::seekLine(const BlockName& block, const BlockSpan& span, uint8_t line,
                       size_t& position, bool& hasPosition) {
    size_t record = span.start;
    for (;;) {
        if (!lineByteAt(block, span, record)) {
            return false;
        }
        const uint8_t lineByte = data_[record];
        if ((lineByte & lineNumberMask) >= line) {
            position = record;
            hasPosition = true;
            return true;
        }
        if ((lineByte & lineLastRecord) != 0) {
            hasPosition = false;
            return true;
        }
        if (!recordEnd(block, span, record, RecordRead::Skip, record)) {
            return false;
        }
    }
}

void Checker::warnUnplayedRest(const BlockName& block, const BlockSpan& span,
                               const BlockReach& reach) {
    if (reach.heardEnd >= span.end) {
        return;
    }
    const uint32_t rest = static_cast<uint32_t>(span.end - reach.heardEnd);
    const TuneFinding finding =
        reach.endedOnLast ? TuneFinding::BytesAfterLastRecord : TuneFinding::RecordsNeverPlay;
    ReasonText reason = warnIn(finding, block, reach.heardEnd);
    if (reach.endedOnLast) {
        reason.bytes(rest) << " after the block's last line record " << (rest == 1 ? "is" : "are")
                           << " never read";
        return;
    }
    reason << "line record for row ";
    reason.hex2(data_[reach.heardEnd] & lineNumberMask) << " and the block's last ";
    reason.bytes(rest) << " never play";
}

}  // namespace tune_check
