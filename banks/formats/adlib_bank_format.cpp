// AdLib BNK: a header, a name list kept in alphabetical order, and 30-byte data records that
// the names point at by index. HMI's variant, version 0.0, has the same layout with the name
// list's flag byte holding a drum's note instead of "in use".
#include <algorithm>
#include <numeric>

#include "banks/formats/adlib_parameters.h"
#include "banks/formats/format_codecs.h"

namespace banks {

namespace {

constexpr size_t headerBytes = 28;
constexpr size_t signatureAt = 2;
constexpr size_t usedAt = 0x08;
constexpr size_t countAt = 0x0A;
constexpr size_t nameListAt = 0x0C;
constexpr size_t dataAt = 0x10;
// Two bytes of data index, one flag byte and the 9-byte name.
constexpr size_t nameRecordBytes = 12;
constexpr size_t nameBytes = 9;
constexpr size_t dataRecordBytes = 30;
// Each operator takes 13 parameter bytes: modulator 2 to 14, carrier 15 to 27, then one waveform
// byte for each, which makes 30.
constexpr size_t modulatorAt = 2;  // in a data record
constexpr size_t carrierAt = 15;
constexpr size_t wavesAt = 28;

// Changes only A to Z, whatever the locale; other bytes keep their value and so their place in the
// sort.
Bytes lowerCase(const Bytes& name) {
    Bytes lowered = name;
    for (uint8_t& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<uint8_t>(c - 'A' + 'a');
        }
    }
    return lowered;
}

}  // namespace

// Checks the header, then the bounds of both lists, then each name's index, before a data record
// is touched. Entries may already have been added to nothing but the local list when an index is
// refused, so read.entries is filled only once all names have passed.
Refusal readAdlibBank(const uint8_t* data, size_t size, ReadEntries& read) {
    if (size < headerBytes) {
        return Refusal::at(size, "cut short: an AdLib bank's header takes 28 bytes");
    }
    if (!std::equal(data + signatureAt, data + signatureAt + 6, "ADLIB-")) {
        return Refusal::at(signatureAt, "no ADLIB- signature");
    }
    // The version decides what a name's flag byte means, so it must be known before the names are
    // walked.
    const bool hmi = data[0] == 0 && data[1] == 0;
    if (!hmi && data[0] != 1) {
        return Refusal::at(0, "version " + std::to_string(data[0]) + "." + std::to_string(data[1]) +
                                  ", where AdLib banks are 1.0 (and HMI's 0.0)");
    }
    if (hmi) {
        read.notes.push_back("HMI variant (version 0.0)");
    } else if (data[1] != 0) {
        read.notes.push_back("version 1." + std::to_string(data[1]));
    }
    const size_t used = readLe16(data + usedAt);
    const size_t count = readLe16(data + countAt);
    const size_t names = readLe32(data + nameListAt);
    const size_t records = readLe32(data + dataAt);
    // An offset equal to the file size passes here; the check of the ends below then accepts it
    // only for a bank of no instruments.
    if (names < headerBytes || records < headerBytes || names > size || records > size) {
        const bool nameList = names < headerBytes || names > size;
        return Refusal::at(nameList ? nameListAt : dataAt,
                           std::string("the ") + (nameList ? "name list" : "data section") +
                               " starts at byte " + std::to_string(nameList ? names : records) +
                               ", outside the file past its 28-byte header");
    }
    // Both offsets lie inside the file, so the ends cannot wrap.
    const size_t namesEnd = names + nameRecordBytes * count;
    // One count sizes both lists. With 10 instruments, names at 28 and records at 148, the names
    // end at 148 and the records at 448.
    const size_t recordsEnd = records + dataRecordBytes * count;
    if (namesEnd > size || recordsEnd > size) {
        const bool nameList = namesEnd > size;
        return Refusal::at(size, std::string("cut short: the ") +
                                     (nameList ? "name list" : "data section") + " of " +
                                     std::to_string(count) + " instruments ends at byte " +
                                     std::to_string(nameList ? namesEnd : recordsEnd) +
                                     ", the file at " + std::to_string(size));
    }
    // The offsets may put either list last, so the bank ends at the later of the two ends.
    const size_t end = std::max(namesEnd, recordsEnd);
    if (size > end) {
        return Refusal::at(end, std::to_string(size - end) + " bytes past the end of the bank");
    }
    // Listed in the order of the data records, the order the instruments were added in.
    std::vector<std::pair<size_t, size_t>> byRecord;  // data index, name record
    for (size_t k = 0; k < count; ++k) {
        const uint8_t* name = data + names + nameRecordBytes * k;
        const size_t index = readLe16(name);
        // Checked for unused names as well. Together with the recordsEnd check it keeps the record
        // pointer formed below inside the data section.
        if (index >= count) {
            return Refusal::at(names + nameRecordBytes * k,
                               "name " + std::to_string(k + 1) + " points at data record " +
                                   std::to_string(index) + " of " + std::to_string(count));
        }
        // A zero flag means an unused record in AdLib's version, but in HMI's it is merely no drum
        // note, so there the name is kept.
        if (hmi || name[2] != 0) {
            byRecord.emplace_back(index, k);
        }
    }
    // Names "bass" with index 1 and "piano" with index 0 come out as piano, bass. Being stable,
    // the sort leaves two names that share a data record in name list order.
    std::stable_sort(byRecord.begin(), byRecord.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [index, k] : byRecord) {
        const uint8_t* name = data + names + nameRecordBytes * k;
        const uint8_t* record = data + records + dataRecordBytes * index;
        BankEntry entry;
        // Numbered by place in the result and not by data index, so skipped names leave no gaps.
        entry.slot.number = static_cast<uint16_t>(read.entries.size());
        entry.name = readText(name + 3, nameBytes);
        entry.patch.first = voiceOfParameters(byteParametersAt(record + modulatorAt),
                                              byteParametersAt(record + carrierAt), record[wavesAt],
                                              record[wavesAt + 1]);
        if (hmi) {
            if (name[2] != 0) {
                entry.dropped.push_back("percussion_note=" + std::to_string(name[2]));
            }
        } else {
            // The flag 1 is what writeAdlibBank puts back, so only other nonzero values count as
            // lost.
            if (name[2] != 1) {
                entry.dropped.push_back("in-use flag=" + std::to_string(name[2]));
            }
            if (record[0] != 0) {
                entry.dropped.push_back(std::string("mode=") + (record[0] == 1
                                                                    ? "percussive"
                                                                    : std::to_string(record[0])));
            }
            if (record[1] != 0) {
                entry.dropped.push_back("voice=" + std::to_string(record[1]));
            }
        }
        read.entries.push_back(std::move(entry));
    }
    // The header's count of used instruments steers nothing in the reading; a mismatch becomes a
    // note, not a refusal. HMI banks are exempt because their flags do not mark use.
    if (!hmi && used != read.entries.size()) {
        read.notes.push_back("header counts " + std::to_string(used) + " instruments in use, " +
                             std::to_string(read.entries.size()) + " are");
    }
    return Refusal();
}

// Lays the file out as header, name list, data records, without gaps: for 3 instruments the
// records start at 28 + 36 = 64 and the file is 154 bytes long.
Refusal writeAdlibBank(std::vector<BankEntry>& entries, Bytes& bytes) {
    const size_t count = entries.size();
    const size_t records = headerBytes + nameRecordBytes * count;
    // Zero filling also sets the bytes not written later, such as the minor version and each
    // record's mode and voice, to the values the reader treats as ordinary.
    bytes.assign(records + dataRecordBytes * count, 0);
    bytes[0] = 1;
    std::copy_n("ADLIB-", 6, bytes.begin() + signatureAt);
    writeLe16(bytes.data() + usedAt, static_cast<uint16_t>(count));
    writeLe16(bytes.data() + countAt, static_cast<uint16_t>(count));
    writeLe32(bytes.data() + nameListAt, static_cast<uint32_t>(headerBytes));
    writeLe32(bytes.data() + dataAt, static_cast<uint32_t>(records));
    // Data records stay in the order of the entries; only the name list is sorted. Since
    // readAdlibBank lists by data index, the order survives a round trip.
    for (size_t i = 0; i < count; ++i) {
        uint8_t* record = bytes.data() + records + dataRecordBytes * i;
        AdlibParameters modulator{};
        AdlibParameters carrier{};
        unsigned modulatorWave = 0;
        unsigned carrierWave = 0;
        parametersOfVoice(onlyVoice(entries[i]), modulator, carrier, modulatorWave, carrierWave,
                          entries[i].dropped);
        putByteParameters(modulator, record + modulatorAt);
        putByteParameters(carrier, record + carrierAt);
        record[wavesAt] = static_cast<uint8_t>(modulatorWave);
        record[wavesAt + 1] = static_cast<uint8_t>(carrierWave);
    }
    // AdLib's tools look names up in a list sorted by name; the case of letters is not known
    // to matter to them, so the sort goes by the bytes of the lower-cased names.
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t{0});
    std::vector<Bytes> keys;
    for (BankEntry& entry : entries) {
        Bytes field(nameBytes, 0);
        // The name goes through a field of the file's size and is read back, so the key is made
        // from what the field can hold and not from the longer original.
        writeName(entry, field.data(), nameBytes);
        keys.push_back(lowerCase(readText(field.data(), nameBytes)));
    }
    // Sorts indexes and leaves the entries in place, because the data records above and
    // writeBank's dropped lists go by entry position. Equal names keep entry order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    for (size_t k = 0; k < count; ++k) {
        uint8_t* name = bytes.data() + headerBytes + nameRecordBytes * k;
        // For entries "Piano" and "bass" order is {1, 0}, so the first name record is bass,
        // pointing at data record 1. Raw bytes would have put the capital P first.
        writeLe16(name, static_cast<uint16_t>(order[k]));
        // Marks the record as in use; with 0 the reader would skip it.
        name[2] = 1;
        writeText(name + 3, nameBytes, entries[order[k]].name);
    }
    return Refusal();
}

}  // namespace banks
