// Walks the whole image the way load and the sequencer read it, with every read checked against
// the image's size and every block's reads against its declared length.
#include "player/tune_check.h"

#include "player/tune_image.h"

namespace {

using namespace tune_image;

// Builds the reason text without the C library, so the check stays freestanding.
class Reason {
  public:
    explicit Reason(TuneCheck& check) : text_(check.reason) {}
    Reason& operator<<(const char* text) {
        while (*text != 0) {
            put(*text++);
        }
        return *this;
    }
    Reason& decimal(uint32_t value) {
        char digits[10];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) {
            put(digits[--count]);
        }
        return *this;
    }
    Reason& hex(uint32_t value) {
        *this << "0x";
        int shift = 28;
        while (shift > 0 && (value >> shift) == 0) {
            shift -= 4;
        }
        for (; shift >= 0; shift -= 4) {
            put("0123456789abcdef"[(value >> shift) & 15]);
        }
        return *this;
    }

  private:
    void put(char c) {
        if (length_ + 1 < sizeof(TuneCheck::reason)) {
            text_[length_++] = c;
            text_[length_] = 0;
        }
    }
    char* text_;
    size_t length_ = 0;
};

// Which block a line record walk is in, for the reason text.
struct BlockName {
    enum Kind { Pattern, ChannelRiff, InstrumentRiff } kind;
    uint8_t number;   // pattern, riff or instrument number
    uint8_t channel;  // riff channel
};

class Checker {
  public:
    Checker(const uint8_t* data, size_t size, TuneCheck& result)
        : data_(data), size_(size), result_(result) {}

    bool run();

  private:
    bool has(size_t position, size_t count) const {
        return position <= size_ && count <= size_ - position;
    }
    Reason fail(size_t offset) {
        result_.accepted = false;
        result_.offset = static_cast<uint32_t>(offset);
        return Reason(result_);
    }
    Reason failIn(const BlockName& block, size_t offset);
    bool checkInstruments();
    bool checkOrderList();
    bool checkPatterns();
    bool checkRiffs();
    bool checkBlock(const BlockName& block, size_t at);
    bool checkLineRecords(const BlockName& block, size_t start, size_t length);

    const uint8_t* data_;
    size_t size_;
    TuneCheck& result_;
    size_t p_ = 0;
};

Reason Checker::failIn(const BlockName& block, size_t offset) {
    Reason reason = fail(offset);
    switch (block.kind) {
        case BlockName::Pattern:
            reason << "pattern ";
            reason.decimal(block.number);
            break;
        case BlockName::ChannelRiff:
            reason << "riff ";
            reason.decimal(block.number);
            reason << " of channel ";
            reason.decimal(block.channel);
            break;
        case BlockName::InstrumentRiff:
            reason << "riff of instrument ";
            reason.decimal(block.number);
            break;
    }
    reason << ": ";
    return reason;
}

bool Checker::run() {
    if (!has(0, rateFieldOffset)) {
        Reason reason = fail(0);
        reason << "the image is ";
        reason.decimal(static_cast<uint32_t>(size_)) << " bytes long, shorter than its ";
        reason.decimal(rateFieldOffset) << "-byte header";
        return false;
    }
    if (data_[versionOffset] != supportedVersion) {
        Reason reason = fail(versionOffset);
        reason << "version byte at offset ";
        reason.hex(versionOffset) << " is ";
        reason.hex(data_[versionOffset]) << ", not ";
        reason.hex(supportedVersion);
        return false;
    }
    p_ = rateFieldOffset;
    if ((data_[flagsOffset] & flagRateField) != 0) {
        if (!has(p_, 2)) {
            Reason reason = fail(p_);
            reason << "the image ends inside the rate field at offset ";
            reason.hex(static_cast<uint32_t>(p_));
            return false;
        }
        p_ += 2;
    }
    const size_t description = p_;
    while (p_ < size_ && data_[p_] != 0) {
        ++p_;
    }
    if (p_ >= size_) {
        Reason reason = fail(description);
        reason << "the description at offset ";
        reason.hex(static_cast<uint32_t>(description)) << " has no terminating 0 byte";
        return false;
    }
    ++p_;
    if (!checkInstruments() || !checkOrderList() || !checkPatterns() || !checkRiffs()) {
        return false;
    }
    if (p_ != size_) {
        const uint32_t extra = static_cast<uint32_t>(size_ - p_);
        Reason reason = fail(p_);
        reason.decimal(extra) << (extra == 1 ? " byte follows" : " bytes follow")
                              << " the end of the image at offset ";
        reason.hex(static_cast<uint32_t>(p_));
        return false;
    }
    result_.accepted = true;
    result_.offset = 0;
    result_.reason[0] = 0;
    return true;
}

bool Checker::checkInstruments() {
    for (;;) {
        const size_t record = p_;
        if (!has(record, 1)) {
            Reason reason = fail(record);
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
        if (number > maxInstrumentNumber) {
            Reason reason = fail(record);
            reason << "instrument record at offset ";
            reason.hex(static_cast<uint32_t>(record)) << ": number ";
            reason.decimal(number) << " is outside 1..127";
            return false;
        }
        size_t q = record + 1;
        bool complete = has(q, 1);
        if (complete) {
            q += 1 + data_[q];
            complete = has(q, 1);
        }
        uint8_t voice = 0;
        if (complete) {
            voice = data_[q++];
            const size_t parameters = (voice & voiceAlgorithmMask) == noVoiceAlgorithm
                                          ? noVoiceParameterBytes
                                          : voiceParameterBytes;
            complete = has(q, parameters);
            q += parameters;
        }
        if (complete && (voice & voiceHasRiff) != 0) {
            complete = has(q, 2);
        }
        if (!complete) {
            Reason reason = fail(record);
            reason << "instrument record at offset ";
            reason.hex(static_cast<uint32_t>(record)) << " (number ";
            reason.decimal(number) << ") runs past the end of the image";
            return false;
        }
        p_ = q;
        if ((voice & voiceHasRiff) != 0) {
            const BlockName block{BlockName::InstrumentRiff, number, 0};
            if (!checkBlock(block, q)) {
                return false;
            }
        }
    }
}

bool Checker::checkOrderList() {
    if (!has(p_, 1)) {
        Reason reason = fail(p_);
        reason << "the image ends at offset ";
        reason.hex(static_cast<uint32_t>(p_)) << " where the order list should start";
        return false;
    }
    const uint8_t count = data_[p_];
    if (!has(p_ + 1, count)) {
        Reason reason = fail(p_);
        reason << "the order list at offset ";
        reason.hex(static_cast<uint32_t>(p_)) << " has ";
        reason.decimal(count) << " entries, which run past the end of the image";
        return false;
    }
    p_ += 1 + count;
    return true;
}

bool Checker::checkPatterns() {
    for (;;) {
        if (!has(p_, 1)) {
            Reason reason = fail(p_);
            reason << "the pattern list has no terminator before the end of the image at offset ";
            reason.hex(static_cast<uint32_t>(p_));
            return false;
        }
        const uint8_t number = data_[p_];
        if (number >= patternNumberLimit) {
            ++p_;
            return true;
        }
        const BlockName block{BlockName::Pattern, number, 0};
        if (!checkBlock(block, p_ + 1)) {
            return false;
        }
    }
}

bool Checker::checkRiffs() {
    for (;;) {
        if (!has(p_, 1)) {
            Reason reason = fail(p_);
            reason << "the riff list has no terminator before the end of the image at offset ";
            reason.hex(static_cast<uint32_t>(p_));
            return false;
        }
        const uint8_t identity = data_[p_];
        const uint8_t number = static_cast<uint8_t>(identity >> 4);
        const uint8_t channel = identity & 0x0F;
        if (number >= riffNumberLimit || channel > maxRiffChannel) {
            ++p_;
            return true;
        }
        if (channel == 0) {
            Reason reason = fail(p_);
            reason << "riff block at offset ";
            reason.hex(static_cast<uint32_t>(p_)) << ": identity ";
            reason.hex(identity) << " names channel 0, outside 1..9";
            return false;
        }
        const BlockName block{BlockName::ChannelRiff, number, channel};
        if (!checkBlock(block, p_ + 1)) {
            return false;
        }
    }
}

// `at` is the offset of the block's 16-bit length; on success p_ moves past the block.
bool Checker::checkBlock(const BlockName& block, size_t at) {
    if (!has(at, 2)) {
        failIn(block, at) << "the block's length runs past the end of the image";
        return false;
    }
    const size_t length = readU16(data_ + at);
    const size_t start = at + 2;
    if (length > maxBlockLength) {
        Reason reason = failIn(block, at);
        reason << "block length ";
        reason.decimal(static_cast<uint32_t>(length)) << " at offset ";
        reason.hex(static_cast<uint32_t>(at)) << " is above 32767";
        return false;
    }
    if (!has(start, length)) {
        Reason reason = failIn(block, at);
        reason << "the block at offset ";
        reason.hex(static_cast<uint32_t>(start)) << " declares ";
        reason.decimal(static_cast<uint32_t>(length)) << " bytes, past the end of the image";
        return false;
    }
    if (!checkLineRecords(block, start, length)) {
        return false;
    }
    p_ = start + length;
    return true;
}

bool Checker::checkLineRecords(const BlockName& block, size_t start, size_t length) {
    const size_t end = start + length;
    if (length == 0) {
        Reason reason = failIn(block, start);
        reason << "the block at offset ";
        reason.hex(static_cast<uint32_t>(start)) << " is empty; it needs at least one line record";
        return false;
    }
    const bool oneEntryPerLine = block.kind == BlockName::ChannelRiff;
    int previousLine = -1;
    size_t q = start;
    for (;;) {
        const size_t record = q;
        if (record >= end) {
            Reason reason = failIn(block, record);
            reason << "the block ends at offset ";
            reason.hex(static_cast<uint32_t>(record))
                << " without a last line record (a line byte with bit 7 set)";
            return false;
        }
        const uint8_t lineByte = data_[q++];
        const int lineNumber = lineByte & lineNumberMask;
        if (lineNumber >= linesPerBlock) {
            Reason reason = failIn(block, record);
            reason << "line record at offset ";
            reason.hex(static_cast<uint32_t>(record)) << " is for line ";
            reason.decimal(static_cast<uint32_t>(lineNumber)) << ", outside 0..63";
            return false;
        }
        if (lineNumber <= previousLine) {
            Reason reason = failIn(block, record);
            reason << "line record at offset ";
            reason.hex(static_cast<uint32_t>(record)) << " is for line ";
            reason.decimal(static_cast<uint32_t>(lineNumber)) << ", not after line ";
            reason.decimal(static_cast<uint32_t>(previousLine));
            return false;
        }
        previousLine = lineNumber;
        for (;;) {
            if (q >= end || entryDataBytes(data_[q]) > end - q - 1) {
                Reason reason = failIn(block, record);
                reason << "line record at offset ";
                reason.hex(static_cast<uint32_t>(record))
                    << " runs past the block's declared length";
                return false;
            }
            const uint8_t channelByte = data_[q];
            q += 1 + entryDataBytes(channelByte);
            if (oneEntryPerLine || (channelByte & entryLast) != 0) {
                break;
            }
        }
        if ((lineByte & lineLastRecord) != 0) {
            if (q != end) {
                const uint32_t extra = static_cast<uint32_t>(end - q);
                Reason reason = failIn(block, q);
                reason.decimal(extra) << (extra == 1 ? " byte" : " bytes")
                                      << " after the last line record at offset ";
                reason.hex(static_cast<uint32_t>(record))
                    << (extra == 1 ? " belongs" : " belong") << " to no line record";
                return false;
            }
            return true;
        }
    }
}

}  // namespace

TuneCheck checkTuneImage(const uint8_t* data, size_t size) {
    TuneCheck result;
    Checker checker(data, size, result);
    checker.run();
    return result;
}
