/*
 * Writes a tune image front to back in one pass, choosing each part at random: header,
 * instruments, orders, patterns, channel riffs. The steps append to one buffer and draw from one
 * random engine, so the order of the calls fixes both the layout of the bytes and the meaning of a
 * seed. Blocks of rows are made apart, because their length has to be written before them. Free
 * choices stop where a value would end a list early or make a row number repeat or fall.
 */
#include "tests/authoring/random_tune_image.h"

#include <algorithm>
#include <random>

namespace {

class Generator {
  public:
    explicit Generator(uint32_t seed) : random_(seed) {}
    std::vector<uint8_t> image();

  private:
    // Both ends are included, and low must not be above high. The standard fixes the engine's
    // sequence but not how a distribution uses it, so a seed can give another image under another
    // standard library.
    int between(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }
    bool chance(int percent) { return between(1, 100) <= percent; }
    uint8_t byte() { return static_cast<uint8_t>(between(0, 255)); }
    void put(uint8_t value) { out_.push_back(value); }
    // Low byte first: 0x0123 is written as 23 01. The lengths passed in fit easily, since a block
    // has at most 24 records of 1 + 5 * 5 bytes, 624 in all.
    void putU16(size_t value) {
        put(static_cast<uint8_t>(value & 0xFF));
        put(static_cast<uint8_t>(value >> 8));
    }
    std::vector<uint8_t> columns(bool tidy, int gridColumns, bool oneEntryPerLine);
    void entry(std::vector<uint8_t>& data, uint8_t column, bool tidy, bool last);
    std::vector<uint8_t> block(int gridColumns, bool oneEntryPerLine);

    std::mt19937 random_;
    std::vector<uint8_t> out_;
};

// A tidy record has its entries in rising column order inside the block's grid, none of them
// empty, as a tracker would write them; an untidy one mixes any columns in any order.
std::vector<uint8_t> Generator::columns(bool tidy, int gridColumns, bool oneEntryPerLine) {
    std::vector<uint8_t> result;
    if (oneEntryPerLine) {
        result.push_back(tidy ? 0 : static_cast<uint8_t>(between(0, 15)));
    } else if (tidy) {
        std::vector<uint8_t> all;
        for (int c = 0; c < gridColumns; ++c)
            all.push_back(static_cast<uint8_t>(c));
        // Shuffling, cutting and sorting gives distinct columns in rising order. With 5 columns, 3
        // 0 4 1 2 cut to two is 3 0, which sorts to 0 3.
        std::shuffle(all.begin(), all.end(), random_);
        all.resize(static_cast<size_t>(between(1, std::min(4, gridColumns))));
        std::sort(all.begin(), all.end());
        result = all;
    } else {
        const int count = between(1, 5);
        for (int e = 0; e < count; ++e)
            result.push_back(static_cast<uint8_t>(between(0, 15)));
    }
    return result;
}

// The first byte packs the column in bits 0 to 3, the presence bits in 4 to 6 and the last-entry
// mark in bit 7; column 3 with presence 6 as the last entry is 0xE3. The presence bits then decide
// which bytes follow, always in the order note, single byte, byte pair. A tidy entry has at least
// one of them.
void Generator::entry(std::vector<uint8_t>& data, uint8_t column, bool tidy, bool last) {
    const uint8_t presence = static_cast<uint8_t>(between(tidy ? 1 : 0, 7));
    data.push_back(static_cast<uint8_t>(column | presence << 4 | (last ? 0x80 : 0)));
    if ((presence & 4) != 0) {
        // Mostly musical notes, sometimes any byte at all (notes 0, 13, 14, odd key offs).
        uint8_t note =
            chance(70) ? static_cast<uint8_t>(between(0, 7) << 4 | between(1, 12)) : byte();
        if (chance(40))
            note = static_cast<uint8_t>(note | 0x80);
        data.push_back(note);
    }
    if ((presence & 2) != 0) {
        data.push_back(chance(80) ? static_cast<uint8_t>(between(0, 20)) : byte());
    }
    if ((presence & 1) != 0) {
        data.push_back(byte());
        data.push_back(byte());
    }
}

std::vector<uint8_t> Generator::block(int gridColumns, bool oneEntryPerLine) {
    std::vector<uint8_t> data;
    const int records = chance(20) ? between(1, 3) : between(1, 24);
    int line = chance(50) ? -1 : between(-1, 20);
    for (int r = 0; r < records; ++r) {
        // Rows rise by 1 to 6 and stop at 63: after row 60 the choice is 61 to 63. The loop never
        // gets here with line at 63, where the range would be empty.
        line = between(line + 1, std::min(63, line + 6));
        // Row 63 ends the block even when more records were planned, so exactly one record, the
        // final one, carries the end bit.
        const bool lastRecord = r + 1 == records || line == 63;
        data.push_back(static_cast<uint8_t>(line | (lastRecord ? 0x80 : 0)));
        const bool tidy = chance(70);
        const std::vector<uint8_t> cols = columns(tidy, gridColumns, oneEntryPerLine);
        for (size_t e = 0; e < cols.size(); ++e) {
            // An untidy one-entry record may leave the last-entry bit clear, though nothing
            // follows it. With several entries the bit has to be right, as it alone ends the list.
            const bool last = oneEntryPerLine ? (tidy || chance(50)) : e + 1 == cols.size();
            entry(data, cols[e], tidy, last);
        }
        if (lastRecord)
            break;
    }
    return data;
}

std::vector<uint8_t> Generator::image() {
    for (int i = 0; i < 16; ++i)
        put(byte());
    put(0x21);
    const uint8_t flags = byte();
    put(flags);
    if ((flags & 0x20) != 0)
        putU16(static_cast<size_t>(between(0, 65535)));
    const int description = chance(50) ? 0 : between(1, 40);
    // Zero is left out because it ends the description.
    for (int i = 0; i < description; ++i)
        put(static_cast<uint8_t>(between(1, 255)));
    put(0);

    std::vector<uint8_t> numbers;
    const int instruments = between(0, 6);
    for (int i = 0; i < instruments; ++i) {
        // One in five repeats an earlier number, to get duplicate records. Zero is never drawn,
        // since it ends the instrument list.
        const uint8_t number =
            !numbers.empty() && chance(20)
                ? numbers[static_cast<size_t>(between(0, static_cast<int>(numbers.size()) - 1))]
                : static_cast<uint8_t>(between(1, 127));
        numbers.push_back(number);
        put(number);
        // 255 is the longest name that a single length byte can announce.
        const int nameLength = chance(5) ? 255 : between(0, 24);
        put(static_cast<uint8_t>(nameLength));
        for (int k = 0; k < nameLength; ++k)
            put(byte());
        uint8_t voice = byte();
        // Setting the low three bits makes the short record of 6 bytes more frequent than the one
        // in eight a random byte gives. Bit 7, which announces a riff, is kept.
        if (chance(20))
            voice = static_cast<uint8_t>(voice | 7);
        put(voice);
        const int parameters = (voice & 7) == 7 ? 6 : 23;
        for (int k = 0; k < parameters; ++k)
            put(byte());
        if ((voice & 0x80) != 0) {
            const std::vector<uint8_t> riff = block(5, false);
            putU16(riff.size());
            out_.insert(out_.end(), riff.begin(), riff.end());
        }
    }
    put(0);

    const int orders = chance(5) ? 255 : between(0, 40);
    put(static_cast<uint8_t>(orders));
    for (int i = 0; i < orders; ++i)
        put(byte());

    std::vector<uint8_t> patterns;
    const int patternCount = between(0, 5);
    for (int i = 0; i < patternCount; ++i) {
        // A repeat takes the number written just before, which puts the two records side by side.
        // Numbers stay below 100, as anything from there up ends the list.
        const uint8_t number = !patterns.empty() && chance(25)
                                   ? patterns.back()
                                   : static_cast<uint8_t>(between(0, 99));
        patterns.push_back(number);
        put(number);
        const std::vector<uint8_t> data = block(9, false);
        putU16(data.size());
        out_.insert(out_.end(), data.begin(), data.end());
    }
    put(chance(50) ? 0xFF : static_cast<uint8_t>(between(100, 255)));

    const int riffs = between(0, 4);
    uint8_t identity = 0x01;
    for (int i = 0; i < riffs; ++i) {
        // The first riff always draws its own identity; later ones sometimes keep the one before,
        // which gives duplicates.
        if (i == 0 || !chance(25)) {
            identity = static_cast<uint8_t>(between(0, 9) << 4 | between(1, 9));
        }
        put(identity);
        const std::vector<uint8_t> data = block(1, true);
        putU16(data.size());
        out_.insert(out_.end(), data.begin(), data.end());
    }
    uint8_t end = 0xFF;
    if (chance(50)) {
        // The terminator must not look like a riff, so at least one of its hex digits is above 9,
        // as in A3 or 3C.
        end = chance(50) ? static_cast<uint8_t>(between(10, 15) << 4 | between(0, 15))
                         : static_cast<uint8_t>(between(0, 15) << 4 | between(10, 15));
    }
    put(end);
    return out_;
}

}  // namespace

std::vector<uint8_t> randomTuneImage(uint32_t seed) {
    return Generator(seed).image();
}
