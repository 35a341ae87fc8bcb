// IBK: 128 SBI records of 16 bytes, then their 9-byte names; always 3204 bytes.
#include "banks/formats/format_codecs.h"

namespace banks {

namespace {

constexpr size_t records = 128;
constexpr size_t recordsAt = 0x004;
constexpr size_t recordBytes = 16;
constexpr size_t namesAt = 0x804;
constexpr size_t nameBytes = 9;
constexpr size_t extrasAt = 11;  // in a record, past the 11 register bytes
// The records end at 4 + 128 * 16 = 0x804, and 128 names of 9 bytes bring the total to 3204.
constexpr size_t fileBytes = namesAt + records * nameBytes;

}  // namespace

Refusal readIbk(const uint8_t* data, size_t size, ReadEntries& read) {
    // Checked before the size, so a file of another kind is refused for its signature and not for
    // its length.
    if (size < 4 || data[0] != 'I' || data[1] != 'B' || data[2] != 'K' || data[3] != 0x1A) {
        return Refusal::at(0, "no IBK signature");
    }
    if (Refusal refusal = refuseUnlessFileBytes(size, fileBytes, "an IBK bank")) {
        return refusal;
    }
    for (size_t i = 0; i < records; ++i) {
        const uint8_t* record = data + recordsAt + recordBytes * i;
        BankEntry entry;
        entry.slot.number = static_cast<uint16_t>(i);
        entry.name = readText(data + namesAt + nameBytes * i, nameBytes);
        entry.patch.first = readInterleaved(record);
        reportTimbreExtras(record + extrasAt, recordBytes - extrasAt, entry.dropped);
        // Looks at all 16 bytes, extras included. The unused entry is still added, which keeps
        // list positions equal to record numbers.
        entry.unused = allZero(record, recordBytes) && entry.name.empty();
        read.entries.push_back(std::move(entry));
    }
    return Refusal();
}

Refusal writeIbk(std::vector<BankEntry>& entries, Bytes& bytes) {
    std::vector<int> placed;
    // No drum keys, so a percussion slot is refused, and of the melodic ones bank 0 alone has a
    // place.
    if (Refusal refusal = placeInRecords(entries, {records, 0, 0, 0}, "an IBK bank", placed)) {
        return refusal;
    }
    // The zero fill also supplies the five extra bytes of each record and leaves records without
    // an entry as readIbk recognises unused ones.
    bytes.assign(fileBytes, 0);
    bytes[0] = 'I';
    bytes[1] = 'B';
    bytes[2] = 'K';
    bytes[3] = 0x1A;
    for (size_t r = 0; r < records; ++r) {
        if (placed[r] < 0) {
            continue;
        }
        BankEntry& entry = entries[static_cast<size_t>(placed[r])];
        writeInterleaved(onlyVoice(entry), bytes.data() + recordsAt + recordBytes * r);
        writeName(entry, bytes.data() + namesAt + nameBytes * r, nameBytes);
    }
    return Refusal();
}

}  // namespace banks
