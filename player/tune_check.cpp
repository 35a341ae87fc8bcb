// The structural check's first half: the header and the lists, walked the way load reads them,
// and the song, followed from the order list to the patterns and from their entries to the
// riffs and instrument riffs they start. Only blocks that can play have their line records
// walked; the others are never read and only earn a warning.
#include "player/tune_check.h"

#include "player/tune_check_walk.h"

namespace tune_check {

using namespace tune_image;

namespace {

// Riff speed sits in the low nibble of an instrument's detune byte.
constexpr uint8_t riffSpeedMask = 0x0F;
constexpr uint8_t detuneByteIndex = 1;  // after the feedback byte

// "pattern 4: ", "riff 2 of channel 5: " or "riff of instrument 0A: ". Instruments and rows
// are two hex digits, as in a pattern's cells; everything else is counted in decimal.
void nameBlock(ReasonText& reason, const BlockName& block) {
    switch (block.kind) {
        case BlockName::Pattern:
            reason << "pattern ";
            reason.decimal(block.number);
            break;
        case BlockName::ChannelRiff:
            reason << "riff ";
            reason.decimal(block.number) << " of channel ";
            reason.decimal(block.channel);
            break;
        case BlockName::InstrumentRiff:
            reason << "riff of instrument ";
            reason.hex2(block.number);
            break;
    }
    reason << ": ";
}

}  // namespace

// Marks the image refused and hands back a writer over the result's reason buffer, which the
// caller fills in. Callers return false straight afterwards, so the first failure found is the one
// reported.
ReasonText Checker::fail(size_t offset) {
    result_.accepted = false;
    result_.offset = static_cast<uint32_t>(offset);
    return ReasonText(result_.reason, sizeof result_.reason);
}

// The block's name goes in first; whatever the caller appends then completes the sentence.
ReasonText Checker::failIn(const BlockName& block, size_t offset) {
    ReasonText reason = fail(offset);
    nameBlock(reason, block);
    return reason;
}

ReasonText Checker::warn(TuneFinding finding, size_t offset) {
    // Taken before the count goes up, so it is this warning's own place in the array. The count
    // stops at 65535 instead of wrapping to 0, which would make later warnings overwrite the first
    // ones.
    const uint16_t index = result_.warningCount;
    if (result_.warningCount < UINT16_MAX) {
        ++result_.warningCount;
    }
    // The caller still gets a writer, one with no room, so it can compose its text without asking
    // whether the warning was kept. The total can therefore exceed the number of stored warnings.
    if (index >= TuneCheck::warningCapacity) {
        return ReasonText(nullptr, 0);  // counted, not kept
    }
    TuneWarning& warning = result_.warnings[index];
    warning.offset = static_cast<uint32_t>(offset);
    warning.finding = finding;
    return ReasonText(warning.reason, sizeof warning.reason);
}

ReasonText Checker::warnIn(TuneFinding finding, const BlockName& block, size_t offset) {
    ReasonText reason = warn(finding, offset);
    nameBlock(reason, block);
    return reason;
}

bool Checker::run() {
    // The order is fixed: each check starts at p_, where the one before left it, and the short
    // circuit keeps a later check from starting at a position a failed one never settled.
    if (!checkHeader() || !checkInstruments() || !checkOrderList() || !checkPatterns() ||
        !checkRiffs()) {
        return false;
    }
    // Must follow the riff list, when p_ stands just past its terminator, the last byte load
    // reads.
    warnTrailingBytes();
    // Comes last because it follows the order list into the block tables, which are complete, with
    // later duplicates in place, only once all lists have been walked.
    if (!walkSong()) {
        return false;
    }
    // The only place that accepts an image. Warnings gathered on the way stay in the result and do
    // not prevent acceptance.
    result_.accepted = true;
    result_.offset = 0;
    result_.reason[0] = 0;
    return true;
}

bool Checker::checkHeader() {
    // Covers the version and flags bytes read below, so neither needs a test of its own.
    if (!has(0, rateFieldOffset)) {
        ReasonText reason = fail(0);
        reason << "the image is ";
        reason.decimal(static_cast<uint32_t>(size_)) << " bytes long, shorter than its ";
        reason.decimal(rateFieldOffset) << "-byte header";
        return false;
    }
    if (data_[versionOffset] != supportedVersion) {
        ReasonText reason = fail(versionOffset);
        reason << "version byte at offset ";
        reason.hex(versionOffset) << " is ";
        reason.hex(data_[versionOffset]) << ", not ";
        reason.hex(supportedVersion);
        return false;
    }
    p_ = rateFieldOffset;
    // Without the flag the description starts right here; with it, two bytes later. Missing this
    // step would shift every later offset.
    if ((data_[flagsOffset] & flagRateField) != 0) {
        if (!has(p_, 2)) {
            ReasonText reason = fail(p_);
            reason << "the image ends inside the rate field at offset ";
            reason.hex(static_cast<uint32_t>(p_));
            return false;
        }
        p_ += 2;
    }
    // Kept because p_ has run to the end of the image by the time a missing terminator is noticed,
    // while the message should point at where the text starts.
    const size_t description = p_;
    while (p_ < size_ && data_[p_] != 0) {
        ++p_;
    }
    if (p_ >= size_) {
        ReasonText reason = fail(description);
        reason << "the description at offset ";
        reason.hex(static_cast<uint32_t>(description)) << " has no terminating 0 byte";
        return false;
    }
    ++p_;
    return true;
}

void Checker::warnTrailingBytes() {
    if (p_ == size_) {
        return;
    }
    ReasonText reason = warn(TuneFinding::BytesAfterImage, p_);
    reason.bytes(static_cast<uint32_t>(size_ - p_))
        << " after the image's last block " << (size_ - p_ == 1 ? "is" : "are") << " never read";
}

bool Checker::checkInstruments() {
    for (;;) {
        // Stays at the record's number byte, so a message about a truncated record names its
        // beginning and not the byte that was missing.
        const size_t record = p_;
        if (!has(record, 1)) {
            ReasonText reason = fail(record);
            reason << "the instrument list has no terminating 0 byte before the end of the image "
                      "at offset ";
            reason.hex(static_cast<uint32_t>(record));
            return false;
        }
        const uint8_t number = data_[record];
        if (number == instrumentListEnd) {
            ++p_;
            return true;
        }
        if (!checkInstrumentRecord(record, number)) {
            return false;
        }
    }
}

// Moves p_ past one instrument record, and past its riff block when it has one.
bool Checker::checkInstrumentRecord(size_t record, uint8_t number) {
    // q runs ahead while p_ stays put until the record is known to be whole. The second byte
    // counts extra bytes to skip: for a record at offset 100 with a count of 3, q goes from 101 to
    // 105, where the voice byte lies.
    size_t q = record + 1;
    // Each read depends on the bounds test before it, and the first one to fail switches off the
    // rest, so all the ways a record can be cut short share one message.
    bool complete = has(q, 1);
    if (complete) {
        q += 1 + data_[q];
        complete = has(q, 1);
    }
    uint8_t voice = 0;
    uint8_t detuneByte = 0;
    if (complete) {
        voice = data_[q++];
        const bool hasVoice = (voice & voiceAlgorithmMask) != noVoiceAlgorithm;
        const size_t parameters = hasVoice ? voiceParameterBytes : noVoiceParameterBytes;
        complete = has(q, parameters);
        // A record without a chip voice has no detune byte; the 0 put here is not used, since the
        // riff speed is stored only for records with a voice.
        detuneByte = complete && hasVoice ? data_[q + detuneByteIndex] : 0;
        q += parameters;
    }
    // For a record cut off before its voice byte, voice is still 0, so this is false and nothing
    // more is read.
    const bool hasRiff = (voice & voiceHasRiff) != 0;
    if (complete && hasRiff) {
        // Tests only the riff's length field. The riff's contents are measured by
        // checkBlockBounds, which reports them under the riff's name.
        complete = has(q, 2);
    }
    if (!complete) {
        ReasonText reason = fail(record);
        reason << "instrument record at offset ";
        reason.hex(static_cast<uint32_t>(record)) << " (number ";
        reason.decimal(number) << ") runs past the end of the image";
        return false;
    }
    // Final for a record without a riff. With one, q is the offset of the riff's length, and
    // checkBlockBounds carries p_ on past the block.
    p_ = q;
    if (number > maxInstrumentNumber) {
        // load reads such a record past and keeps nothing of it.
        ReasonText reason = warn(TuneFinding::InstrumentWithoutSlot, record);
        reason << "instrument record numbered ";
        reason.hex2(number) << " has no slot (01..7F) and is never heard";
    } else {
        noteInstrumentRiff(number, voice, detuneByte, hasRiff ? q : 0);
    }
    if (!hasRiff) {
        return true;
    }
    const BlockName block{BlockName::InstrumentRiff, number, 0};
    // Done for records without a slot too: load drops their contents but still uses the riff's
    // length to find the next record.
    return checkBlockBounds(block, q);
}

// Keeps what this record leaves in its slot: a later record of the same number replaces the
// riff pointer, and the riff speed unless it has no chip voice.
void Checker::noteInstrumentRiff(uint8_t number, uint8_t voice, uint8_t detuneByte, size_t riffAt) {
    const uint8_t slot = static_cast<uint8_t>(number - 1);
    // Offset 0 can stand for "no riff" because the header occupies the start of the image.
    if (instrumentRiffs_[slot] != 0) {
        ReasonText reason = warn(TuneFinding::InstrumentRiffReplaced, instrumentRiffs_[slot]);
        reason << "riff of instrument ";
        reason.hex2(number) << " is replaced by a later record of the same number and never "
                               "played";
    }
    // Stored even when 0: a later record without a riff removes the earlier one, just as load sets
    // the slot's riff to null.
    instrumentRiffs_[slot] = static_cast<uint32_t>(riffAt);
    instrumentState_[slot] |= Defined;
    instrumentAlgorithm_[slot] = voice & voiceAlgorithmMask;
    // Load leaves the slot's speed alone when there is no voice. If a first record has detune byte
    // 0x53 and a second has no voice, the speed stays 3.
    if (instrumentAlgorithm_[slot] != noVoiceAlgorithm) {
        instrumentRiffSpeed_[slot] = detuneByte & riffSpeedMask;
    }
}

bool Checker::checkOrderList() {
    if (!has(p_, 1)) {
        ReasonText reason = fail(p_);
        reason << "the image ends at offset ";
        reason.hex(static_cast<uint32_t>(p_)) << " where the order list should start";
        return false;
    }
    const uint8_t count = data_[p_];
    // Only the extent of the list is tested here; the entries' values are not looked at.
    if (!has(p_ + 1, count)) {
        ReasonText reason = fail(p_);
        reason << "the order list at offset ";
        reason.hex(static_cast<uint32_t>(p_)) << " has ";
        reason.decimal(count) << " entries, which run past the end of the image";
        return false;
    }
    orderCount_ = count;
    orderList_ = p_ + 1;
    p_ += 1 + count;
    return true;
}

bool Checker::checkPatterns() {
    for (;;) {
        if (!has(p_, 1)) {
            ReasonText reason = fail(p_);
            reason << "the pattern list has no terminator before the end of the image at offset ";
            reason.hex(static_cast<uint32_t>(p_));
            return false;
        }
        const uint8_t number = data_[p_];
        // Any number at or above the limit ends the list, as in load, not one particular
        // terminator value.
        if (number >= patternNumberLimit) {
            ++p_;
            return true;
        }
        if (patternBlocks_[number] != 0) {
            // The table holds the offset of the length field, one past the number byte. A block at
            // 200 is stored as 201, and the warning points back to 200.
            ReasonText reason = warn(TuneFinding::PatternReplaced, patternBlocks_[number] - 1);
            reason << "pattern ";
            reason.decimal(number) << " is replaced by a later block of the same number and "
                                      "never played";
        }
        // Always at least 1, which leaves 0 free to mean that the pattern has no block. The latest
        // block wins, as in load.
        patternBlocks_[number] = static_cast<uint32_t>(p_ + 1);
        const BlockName block{BlockName::Pattern, number, 0};
        if (!checkBlockBounds(block, p_ + 1)) {
            return false;
        }
    }
}

bool Checker::checkRiffs() {
    for (;;) {
        if (!has(p_, 1)) {
            ReasonText reason = fail(p_);
            reason << "the riff list has no terminator before the end of the image at offset ";
            reason.hex(static_cast<uint32_t>(p_));
            return false;
        }
        const uint8_t identity = data_[p_];
        const uint8_t number = static_cast<uint8_t>(identity >> 4);
        const uint8_t channel = identity & 0x0F;
        // Either half can end the list: a riff number or a channel out of range is enough. Channel
        // 0 is not a terminator and is handled below.
        if (number >= riffNumberLimit || channel > maxRiffChannel) {
            ++p_;
            return true;
        }
        const BlockName block{BlockName::ChannelRiff, number, channel};
        if (channel == 0) {
            // load skips such a block: the riff table has no column for channel 0.
            ReasonText reason = warn(TuneFinding::RiffOfChannel0, p_);
            reason << "riff block ";
            reason.hex(identity) << " names channel 0, which has no riffs; it is never played";
        } else {
            // One row per riff number, one column per channel from 1: riff 0 of channel 1 is entry
            // 0, and riff 2 of channel 5 is entry 2 * riffChannels + 4.
            uint32_t& slot = riffBlocks_[number * riffChannels + channel - 1];
            if (slot != 0) {
                ReasonText reason = warn(TuneFinding::RiffReplaced, slot - 1);
                reason << "riff ";
                reason.decimal(number) << " of channel ";
                reason.decimal(channel) << " is replaced by a later block of the same identity "
                                           "and never played";
            }
            slot = static_cast<uint32_t>(p_ + 1);
        }
        // Needed for channel 0 as well, since its length leads to the next block. It also moves p_
        // on, without which the loop would meet the same block again.
        if (!checkBlockBounds(block, p_ + 1)) {
            return false;
        }
    }
}

// `at` is the offset of the block's 16-bit length; on success p_ moves past the block.
bool Checker::checkBlockBounds(const BlockName& block, size_t at) {
    // Comes before readU16, which would otherwise read the two length bytes past the end of the
    // image.
    if (!has(at, 2)) {
        failIn(block, at) << "the block's length runs past the end of the image";
        return false;
    }
    const size_t length = readU16(data_ + at);
    const size_t start = at + 2;
    if (!has(start, length)) {
        ReasonText reason = failIn(block, at);
        reason << "the block at offset ";
        reason.hex(static_cast<uint32_t>(start)) << " declares ";
        reason.decimal(static_cast<uint32_t>(length)) << " bytes, past the end of the image";
        return false;
    }
    // The length does not count its own two bytes: with the length field at 200 and a length of
    // 50, the contents start at 202 and p_ becomes 252. On failure p_ is left unchanged.
    p_ = start + length;
    return true;
}

}  // namespace tune_check

void checkTuneImage(const uint8_t* data, size_t size, TuneCheck& result) {
    // Field by field: a whole TuneCheck as a temporary would not fit the DOS program's stack.
    result.accepted = false;
    result.offset = 0;
    result.reason[0] = 0;
    // Old warning entries are not erased. Only those below both this count and the capacity belong
    // to the current check.
    result.warningCount = 0;
    tune_check::Checker checker(data, size, result);
    // The return value can be dropped, because the verdict is already in result, where accepted
    // stays false unless the run reaches its end.
    checker.run();
}
