/*
 * Turns a tune model into the bytes of a tune image and back. Encoding appends the header, the
 * instruments, the order list, the patterns and the channel riffs to one growing buffer; decoding
 * walks the same fields in the same order with a cursor, so a change to one direction needs its
 * mirror in the other. Both leave the line records of a block to helpers, which write or read them
 * behind a two-byte length. When landmarks are asked for, the encoder also notes the image offsets
 * at which the model's parts landed.
 */
#include "authoring/image_codec.h"

#include "player/tune_image.h"

namespace authoring {

namespace {

using namespace tune_image;

// Low byte first: 300 goes out as 2C 01. Bits above the sixteenth are dropped, so a caller has to
// keep its value within 65535.
void putU16(Bytes& out, size_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Landmarks of one block's rows and entries; `at` is where the block's data starts.
struct BlockMarks {
    // Where the landmarks are collected; putBlock hands its BlockMarks on to encodeBlock only when
    // this is not null.
    Landmarks* landmarks;
    Landmark block;  // the part, item and kind the rows and entries belong to
    size_t at;
};

Bytes encodeBlock(const Block& block, BlockKind kind, const BlockMarks* marks);

void putBlock(Bytes& out, const Block& block, BlockKind kind, Landmarks* landmarks = nullptr,
              Landmark owner = {}) {
    // The block's bytes are made in a buffer of their own and land behind the two-byte length,
    // hence the 2. With 40 bytes in `out`, the length takes offsets 40 and 41 and the first line
    // byte is at 42. This has to be worked out before putU16 makes `out` grow.
    const BlockMarks marks{landmarks, owner, out.size() + 2};
    const Bytes data = encodeBlock(block, kind, landmarks != nullptr ? &marks : nullptr);
    putU16(out, data.size());
    out.insert(out.end(), data.begin(), data.end());
}

void mark(Landmarks* landmarks, size_t offset, Landmark landmark) {
    if (landmarks != nullptr)
        (*landmarks)[static_cast<uint32_t>(offset)] = landmark;
}

// A cursor over bytes it does not own. It knows no end of the image, so the caller must be sure
// that the bytes it asks for are there. Reads move p_ on; peek leaves it.
class Reader {
  public:
    explicit Reader(const uint8_t* data) : data_(data) {}
    uint8_t byte() { return data_[p_++]; }
    uint8_t peek() const { return data_[p_]; }
    uint16_t u16() {
        const uint16_t value = readU16(data_ + p_);
        p_ += 2;
        return value;
    }
    Bytes bytes(size_t count) {
        Bytes out(data_ + p_, data_ + p_ + count);
        p_ += count;
        return out;
    }
    Block block(BlockKind kind);

  private:
    const uint8_t* data_;
    size_t p_ = 0;
};

// Reads the line records that lie whole inside the block and then moves to its end. Bytes the
// player never reads (after the last record, or a record cut off by the block's end) are left
// out of the model; dumpTune notices that the model no longer encodes to the image.
Block Reader::block(BlockKind kind) {
    const size_t length = u16();
    const size_t end = p_ + length;
    Block block;
    while (p_ < end) {
        LineRecord record;
        const uint8_t lineByte = byte();
        record.line = lineByte & lineNumberMask;
        bool whole = true;
        for (;;) {
            // The first test keeps the subtraction from wrapping below zero. With 3 bytes left, an
            // entry whose flags call for two data bytes fits behind its channel byte, and one that
            // calls for three is cut off.
            if (p_ >= end || entryDataBytes(data_[p_]) > end - p_ - 1) {
                whole = false;
                break;
            }
            const uint8_t channelByte = byte();
            Entry entry;
            entry.column = channelByte & entryColumnMask;
            entry.lastBit = (channelByte & entryLast) != 0;
            entry.hasNote = (channelByte & entryHasNote) != 0;
            entry.hasInstrument = (channelByte & entryHasInstrument) != 0;
            entry.hasCommand = (channelByte & entryHasCommand) != 0;
            if (entry.hasNote)
                entry.note = byte();
            if (entry.hasInstrument)
                entry.instrument = byte();
            if (entry.hasCommand) {
                entry.command = byte();
                entry.parameter = byte();
            }
            record.entries.push_back(entry);
            // A channel riff's row holds one entry whatever its last-entry bit says; in the other
            // blocks the bit ends the row.
            if (kind == BlockKind::ChannelRiff || entry.lastBit)
                break;
        }
        if (!whole)
            break;
        block.push_back(std::move(record));
        if ((lineByte & lineLastRecord) != 0)
            break;
    }
    // Callers go on reading at the next list item, so the cursor lands on the declared end even
    // when the loop stopped short of it.
    p_ = end;
    return block;
}

// Offsets in `out` count from the block's first line byte; adding marks->at makes them offsets in
// the image. An empty block gives no bytes.
Bytes encodeBlock(const Block& block, BlockKind kind, const BlockMarks* marks) {
    Bytes out;
    for (size_t r = 0; r < block.size(); ++r) {
        const LineRecord& record = block[r];
        const bool lastRecord = r + 1 == block.size();
        if (marks != nullptr) {
            Landmark row = marks->block;
            row.part = Landmark::Part::Row;
            row.kind = kind;
            row.record = r;
            mark(marks->landmarks, marks->at + out.size(), row);
        }
        out.push_back(static_cast<uint8_t>((record.line & lineNumberMask) |
                                           (lastRecord ? lineLastRecord : 0)));
        for (size_t e = 0; e < record.entries.size(); ++e) {
            const Entry& entry = record.entries[e];
            // For a channel riff the bit is data that the model carries, as reading does not
            // depend on it. Elsewhere it ends the row, so it follows from the entry's position and
            // the stored bit is ignored.
            const bool last =
                kind == BlockKind::ChannelRiff ? entry.lastBit : e + 1 == record.entries.size();
            uint8_t channelByte = entry.column & entryColumnMask;
            if (entry.hasNote)
                channelByte |= entryHasNote;
            if (entry.hasInstrument)
                channelByte |= entryHasInstrument;
            if (entry.hasCommand)
                channelByte |= entryHasCommand;
            if (last)
                channelByte |= entryLast;
            if (marks != nullptr) {
                Landmark cell = marks->block;
                cell.part = Landmark::Part::Entry;
                cell.kind = kind;
                cell.record = r;
                cell.entry = e;
                mark(marks->landmarks, marks->at + out.size(), cell);
            }
            out.push_back(channelByte);
            if (entry.hasNote)
                out.push_back(entry.note);
            if (entry.hasInstrument)
                out.push_back(entry.instrument);
            if (entry.hasCommand) {
                out.push_back(entry.command);
                out.push_back(entry.parameter);
            }
        }
    }
    return out;
}

}  // namespace

Bytes encodeBlock(const Block& block, BlockKind kind) {
    return encodeBlock(block, kind, nullptr);
}

Bytes encodeImage(const TuneModel& tune, Landmarks* landmarks) {
    Bytes out(tune.signature.begin(), tune.signature.end());
    out.push_back(supportedVersion);
    out.push_back(tune.flags);
    if ((tune.flags & flagRateField) != 0)
        putU16(out, tune.rate);
    out.insert(out.end(), tune.description.begin(), tune.description.end());
    out.push_back(0);

    for (size_t i = 0; i < tune.instruments.size(); ++i) {
        const Instrument& instrument = tune.instruments[i];
        mark(landmarks, out.size(), {Landmark::Part::Instrument, i});
        out.push_back(instrument.number);
        out.push_back(static_cast<uint8_t>(instrument.name.size()));
        out.insert(out.end(), instrument.name.begin(), instrument.name.end());
        // The voice byte's top bit says that a riff follows, so it comes from hasRiff, and
        // whatever the model's voice has there is masked off.
        out.push_back(static_cast<uint8_t>((instrument.voice & 0x7F) |
                                           (instrument.hasRiff ? voiceHasRiff : 0)));
        if (instrument.algorithm() == noVoiceAlgorithm) {
            out.insert(out.end(), instrument.opaque.begin(), instrument.opaque.end());
        } else {
            out.push_back(instrument.feedback);
            out.push_back(instrument.detune);
            out.push_back(instrument.volume);
            for (const auto& op : instrument.operators) {
                out.insert(out.end(), op.begin(), op.end());
            }
        }
        if (instrument.hasRiff) {
            const Landmark riff{Landmark::Part::InstrumentRiff, i};
            mark(landmarks, out.size(), riff);
            putBlock(out, instrument.riff, BlockKind::InstrumentRiff, landmarks, riff);
        }
    }
    out.push_back(instrumentListEnd);

    out.push_back(static_cast<uint8_t>(tune.orders.size()));
    for (size_t k = 0; k < tune.orders.size(); ++k) {
        mark(landmarks, out.size(), {Landmark::Part::OrderEntry, k});
        out.push_back(tune.orders[k]);
    }
    for (size_t k = 0; k < tune.patterns.size(); ++k) {
        const Landmark pattern{Landmark::Part::Pattern, k};
        mark(landmarks, out.size(), pattern);
        out.push_back(tune.patterns[k].number);
        putBlock(out, tune.patterns[k].block, BlockKind::Pattern, landmarks, pattern);
    }
    out.push_back(tune.patternListEnd);
    for (size_t k = 0; k < tune.riffs.size(); ++k) {
        const Landmark riff{Landmark::Part::ChannelRiff, k};
        mark(landmarks, out.size(), riff);
        out.push_back(tune.riffs[k].identity);
        putBlock(out, tune.riffs[k].block, BlockKind::ChannelRiff, landmarks, riff);
    }
    out.push_back(tune.riffListEnd);
    return out;
}

TuneModel decodeImage(const uint8_t* image, size_t size) {
    (void)size;  // the check has bounded every list and every block's length already
    TuneModel tune;
    Reader in(image);
    for (uint8_t& byte : tune.signature)
        byte = in.byte();
    in.byte();  // version
    tune.flags = in.byte();
    if ((tune.flags & flagRateField) != 0)
        tune.rate = in.u16();
    // Encoding ends the description with a 0 byte, which is what this loop looks for and the read
    // after it skips.
    while (in.peek() != 0)
        tune.description.push_back(in.byte());
    in.byte();

    while (in.peek() != instrumentListEnd) {
        Instrument instrument;
        instrument.number = in.byte();
        instrument.name = in.bytes(in.byte());
        const uint8_t voice = in.byte();
        // The voice is stored before algorithm() is asked, because the algorithm decides which of
        // the two layouts comes next.
        instrument.voice = voice & 0x7F;
        instrument.hasRiff = (voice & voiceHasRiff) != 0;
        if (instrument.algorithm() == noVoiceAlgorithm) {
            for (uint8_t& byte : instrument.opaque)
                byte = in.byte();
        } else {
            instrument.feedback = in.byte();
            instrument.detune = in.byte();
            instrument.volume = in.byte();
            for (auto& op : instrument.operators) {
                for (uint8_t& byte : op)
                    byte = in.byte();
            }
        }
        if (instrument.hasRiff)
            instrument.riff = in.block(BlockKind::InstrumentRiff);
        tune.instruments.push_back(std::move(instrument));
    }
    in.byte();

    tune.orders = in.bytes(in.byte());
    while (in.peek() < patternNumberLimit) {
        PatternBlock pattern;
        pattern.number = in.byte();
        pattern.block = in.block(BlockKind::Pattern);
        tune.patterns.push_back(std::move(pattern));
    }
    // The terminator's value is kept, since any number from patternNumberLimit up ends the list
    // and encoding must give the same byte back.
    tune.patternListEnd = in.byte();
    for (;;) {
        const uint8_t identity = in.peek();
        // An identity holds the riff's number in its high four bits and its channel in the low
        // four; a byte with either out of range ends the list.
        if ((identity >> 4) >= riffNumberLimit || (identity & 0x0F) > maxRiffChannel)
            break;
        RiffBlock riff;
        riff.identity = in.byte();
        riff.block = in.block(BlockKind::ChannelRiff);
        tune.riffs.push_back(std::move(riff));
    }
    tune.riffListEnd = in.byte();
    return tune;
}

}  // namespace authoring
