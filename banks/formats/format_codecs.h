// Each format's reader and writer, one source file per format (sbi_format.cpp, ...). A reader
// decodes the register images and what else the layout stores, refusing at the first byte it
// cannot take; a writer places each entry by its slot and encodes it, refusing an entry that has
// no place in the format or one that another already holds. Both are handed whole files and
// touch nothing else.
#ifndef FMTUNE_BANKS_FORMAT_CODECS_H
#define FMTUNE_BANKS_FORMAT_CODECS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "banks/bank_formats.h"
#include "banks/formats/byte_fields.h"
#include "banks/opl_patch.h"
#include "outcome/refusal.h"

namespace banks {

struct ReadEntries {
    std::vector<BankEntry> entries;
    std::vector<std::string> notes;  // of the file as a whole
};

using BankReader = Refusal (*)(const uint8_t* data, size_t size, ReadEntries& read);
// `entries` are those to write, in order; a writer adds to each one's `dropped` what the
// format cannot store of it (a cut name, a field it has no place for).
using BankWriter = Refusal (*)(std::vector<BankEntry>& entries, Bytes& bytes);

Refusal readSbi(const uint8_t* data, size_t size, ReadEntries& read);
Refusal writeSbi(std::vector<BankEntry>& entries, Bytes& bytes);
Refusal readIbk(const uint8_t* data, size_t size, ReadEntries& read);
Refusal writeIbk(std::vector<BankEntry>& entries, Bytes& bytes);
Refusal readAdlibBank(const uint8_t* data, size_t size, ReadEntries& read);
Refusal writeAdlibBank(std::vector<BankEntry>& entries, Bytes& bytes);
Refusal readAdlibInstrument(const uint8_t* data, size_t size, ReadEntries& read);
Refusal writeAdlibInstrument(std::vector<BankEntry>& entries, Bytes& bytes);
Refusal readAdlibTimbres(const uint8_t* data, size_t size, ReadEntries& read);
Refusal writeAdlibTimbres(std::vector<BankEntry>& entries, Bytes& bytes);
Refusal readOp2(const uint8_t* data, size_t size, ReadEntries& read);
Refusal writeOp2(std::vector<BankEntry>& entries, Bytes& bytes);
Refusal readTmb(const uint8_t* data, size_t size, ReadEntries& read);
Refusal writeTmb(std::vector<BankEntry>& entries, Bytes& bytes);
Refusal readWopl(const uint8_t* data, size_t size, ReadEntries& read);
Refusal writeWopl(std::vector<BankEntry>& entries, Bytes& bytes);
Refusal readOpli(const uint8_t* data, size_t size, ReadEntries& read);
Refusal writeOpli(std::vector<BankEntry>& entries, Bytes& bytes);
Refusal readAilTimbres(const uint8_t* data, size_t size, ReadEntries& read);
Refusal writeAilTimbres(std::vector<BankEntry>& entries, Bytes& bytes);

// Shared by the layouts that store the same record.

// The 11 bytes SBI, IBK, TMB and the CMF block store: modulator and carrier interleaved by
// register, 0x20 0x20 0x40 0x40 0x60 0x60 0x80 0x80 0xE0 0xE0, then 0xC0.
TwoOpVoice readInterleaved(const uint8_t* p);
void writeInterleaved(const TwoOpVoice& voice, uint8_t* p);

// The five bytes after an IBK record's registers (the SBI file's padding), reported where they
// are not zero: percussion voice, transpose and drum pitch when the first is 0 or a drum voice
// 6..10, else all five as unknown bytes. `available` is how many of them the file has.
void reportTimbreExtras(const uint8_t* p, size_t available, std::vector<std::string>& dropped);

// A layout of one size only (IBK, TMB, OP2): `size` refused when it is cut short or runs past
// it. `what` names the layout for the reason ("an IBK bank").
Refusal refuseUnlessFileBytes(size_t size, size_t fileBytes, const char* what);

// The one voice that a 2-op format stores: a patch of any other kind has been brought to one by
// the mapping already.
const TwoOpVoice& onlyVoice(const BankEntry& entry);

// The refusal for an entry that a fixed place holds already or that has none.
Refusal noPlaceFor(const BankEntry& entry, const char* format);
Refusal placeTaken(const BankEntry& entry, const BankEntry& other, const std::string& place);

// Where a bank of `records` fixed records keeps each entry: a listed entry at its place in the
// list, a melodic one (of bank 0) at its program, a percussion one at `percussionStart` plus its
// key less `firstKey`, for keys firstKey .. firstKey + keys - 1. `placed[r]` is the entry record
// r holds, or -1.
struct FixedRecords {
    size_t records = 0;
    size_t percussionStart = 0;
    unsigned firstKey = 0;
    unsigned keys = 0;
};
Refusal placeInRecords(const std::vector<BankEntry>& entries, const FixedRecords& layout,
                       const char* format, std::vector<int>& placed);

// A name into a field of `size` bytes, with "name cut to N bytes" reported when it is cut.
void writeName(BankEntry& entry, uint8_t* p, size_t size);

}  // namespace banks

#endif
