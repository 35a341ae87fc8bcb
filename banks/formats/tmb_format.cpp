// TMB: 256 records of 13 bytes and nothing else (3328 bytes, no signature, no names): programs
// 0..127, then drums for keys 0..127, each the SBI record with a note and a velocity offset.
#include "banks/formats/format_codecs.h"

namespace banks {

namespace {

constexpr size_t records = 256;
constexpr size_t programs = 128;
constexpr size_t recordBytes = 13;
constexpr size_t fileBytes = records * recordBytes;
constexpr size_t noteAt = 11;  // a program's transpose, a drum's key to play
constexpr size_t velocityAt = 12;

}  // namespace

// With no signature to test, the length is the only check: whatever has 3328 bytes is taken as a
// bank. It then gives 256 entries, with empty records marked unused instead of left out, so an
// entry's index still tells its slot.
Refusal readTmb(const uint8_t* data, size_t size, ReadEntries& read) {
    if (Refusal refusal = refuseUnlessFileBytes(size, fileBytes, "a TMB bank")) {
        return refusal;
    }
    for (size_t i = 0; i < records; ++i) {
        // Record 130 starts at byte 1690 and is drum key 2.
        const uint8_t* record = data + recordBytes * i;
        const bool drum = i >= programs;
        BankEntry entry;
        entry.slot = {drum ? BankSlot::Kind::Percussion : BankSlot::Kind::Melodic, 0,
                      static_cast<uint16_t>(drum ? i - programs : i)};
        entry.patch.first = readInterleaved(record);
        // The test takes in the note and velocity bytes too, so a record holding nothing but a
        // transpose still counts as used.
        entry.unused = allZero(record, recordBytes);
        // One byte has two readings: a drum's is an unsigned key, a program's a signed offset, so
        // 0xF4 is key 244 or offset -12.
        if (record[noteAt] != 0) {
            entry.dropped.push_back(drum ? "key_played=" + std::to_string(record[noteAt])
                                         : "note_offset=" +
                                               std::to_string(signedByte(record[noteAt])));
        }
        if (record[velocityAt] != 0) {
            entry.dropped.push_back("velocity_offset=" +
                                    std::to_string(signedByte(record[velocityAt])));
        }
        read.entries.push_back(std::move(entry));
    }
    return Refusal();
}

Refusal writeTmb(std::vector<BankEntry>& entries, Bytes& bytes) {
    std::vector<int> placed;
    if (Refusal refusal =
            placeInRecords(entries, {records, programs, 0, programs}, "a TMB bank", placed)) {
        return refusal;
    }
    bytes.assign(fileBytes, 0);
    for (size_t r = 0; r < records; ++r) {
        // A negative index marks a record that no entry fills. Its 13 bytes stay zero, which
        // readTmb reports as unused.
        if (placed[r] < 0) {
            continue;
        }
        BankEntry& entry = entries[static_cast<size_t>(placed[r])];
        writeInterleaved(onlyVoice(entry), bytes.data() + recordBytes * r);
        if (!entry.name.empty()) {
            entry.dropped.push_back("name (a TMB bank has none)");
        }
    }
    return Refusal();
}

}  // namespace banks
