// The bank formats fmtune reads and writes, one row each: what a file of it is called, how it is
// told, how large it may be, and what its instruments can hold. Everything that differs between
// formats and is not their byte layout is here.
#ifndef FMTUNE_BANKS_BANK_FORMATS_H
#define FMTUNE_BANKS_BANK_FORMATS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "banks/bank_model.h"
#include "banks/patch_mapping.h"

namespace banks {

struct FormatFacts {
    BankFormat format;
    const char* name;        // "WOPL bank", as messages say it
    const char* extensions;  // the file name endings that choose it for writing, space-separated
    // The most bytes a file of the format can hold: its whole layout at the largest counts its
    // fields allow, or, for WOPL, whose counts reach gigabytes, 4 MiB (some 490 banks of 128).
    size_t mostBytes;
    size_t capacity;   // instruments a file holds at most
    size_t nameBytes;  // the name field, its ending 0 included; 0: no names
    VoiceRoom room;
    bool generalMidi;  // places instruments at programs and drum keys
    bool signature;    // its first bytes say what it is
};

const FormatFacts& factsOf(BankFormat format);

// "an SBI instrument", "a WOPL bank": the article as the name's first letter is spoken.
std::string withArticle(const FormatFacts& facts);

// The format a file's first bytes name by their signature (WOPL, OPLI, OP2, IBK, SBI, AdLib
// BNK), else none: the other formats have no signature and are told by their layout.
std::optional<BankFormat> signatureFormat(const uint8_t* data, size_t size);

// The format that a file name's ending asks for (".wopl", ".op2", ...), in either case.
std::optional<BankFormat> formatOfName(const std::string& name);

// "record 5", "program 4", "bank 2 drum key 35", for messages and listings.
std::string slotText(const BankSlot& slot);

// The most any file without a signature may hold before its layout is looked at: the largest
// such format's most.
size_t mostUnsignedBytes();

}  // namespace banks

#endif
