/*
 * Holds one table of facts about instrument bank file formats and answers questions from it. A
 * format can be found from a file's leading bytes or from its name's ending; the resulting value
 * then leads through the table to the display name and limits. The signature test uses its own
 * literals, so they and the table's signature flags have to agree. The remaining code words a slot
 * for messages and derives a size bound from the table.
 */
#include "banks/bank_formats.h"

#include <cstring>

namespace banks {

namespace {

constexpr size_t adlibBankMost = 28 + size_t{65535} * (12 + 30);
// Its data may start anywhere a 16-bit offset reaches; written right after the names, at most
// (65535 - 6) / 9 timbres fit.
constexpr size_t adlibTimbresMost = 65535 + size_t{65535} * 56;
// The division comes out exact: 6 + 9 * 7281 = 65535, so the capacity is 7281.
constexpr size_t adlibTimbresCapacity = (65535 - 6) / 9;
// Every bank number and program once: an index entry, its instrument at the 4-op size, and the
// index's end.
constexpr size_t ailMost = 6 * (size_t{65536} + 1) + size_t{65536} * 25;
// Banks 0..126 of 128 programs, and bank 127's drum keys.
constexpr size_t ailCapacity = 128 * 128;

// The last flag in a row is true for exactly the formats signatureFormat can return, and
// mostUnsignedBytes relies on it. The first row doubles as the fallback of factsOf, so reordering
// changes that fallback.
const FormatFacts formats[] = {
    {BankFormat::Sbi, "SBI instrument", ".sbi", 52, 1, 32, {}, false, true},
    {BankFormat::Ibk, "IBK bank", ".ibk", 3204, 128, 9, {}, false, true},
    {BankFormat::AdlibBank, "AdLib BNK bank", ".bnk", adlibBankMost, 65535, 9, {}, false, true},
    {BankFormat::AdlibInstrument, "AdLib INS instrument", ".ins", 80, 1, 0, {}, false, false},
    {BankFormat::AdlibTimbres,
     "AdLib timbre bank",
     ".tim .snd",
     adlibTimbresMost,
     adlibTimbresCapacity,
     9,
     {},
     false,
     false},
    {BankFormat::Op2, "OP2 bank", ".op2", 11908, 175, 32, {false, true, false}, true, true},
    {BankFormat::Tmb, "TMB bank", ".tmb", 3328, 256, 0, {}, true, false},
    {BankFormat::Wopl,
     "WOPL bank",
     ".wopl",
     size_t{4} << 20,
     65535 * size_t{128},
     32,
     {true, true, true},
     true,
     true},
    {BankFormat::Opli, "OPLI instrument", ".opli", 76, 1, 32, {true, true, true}, false, true},
    {BankFormat::AilTimbres,
     "AIL timbre library",
     ".ad .opl",
     ailMost,
     ailCapacity,
     0,
     {true, false, false},
     true,
     false},
};

// The size test comes first, so memcmp never reads past a short file. The length is passed in
// because some signatures contain a NUL byte, where strlen would stop early.
bool startsWith(const uint8_t* data, size_t size, size_t at, const char* text, size_t length) {
    return size >= at + length && std::memcmp(data + at, text, length) == 0;
}

char lowered(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only the name is lowered, so endings in the table must be written in lower case.
bool endsWith(const std::string& name, const std::string& ending) {
    if (name.size() < ending.size()) {
        return false;
    }
    for (size_t i = 0; i < ending.size(); ++i) {
        if (lowered(name[name.size() - ending.size() + i]) != ending[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

const FormatFacts& factsOf(BankFormat format) {
    for (const FormatFacts& facts : formats) {
        if (facts.format == format) {
            return facts;
        }
    }
    // A format without a row gets the SBI facts, so the returned reference is always valid.
    return formats[0];
}

std::string withArticle(const FormatFacts& facts) {
    // The names start with letters spoken as they are spelt: A, I, O, S begin with a vowel.
    const char first = facts.name[0];
    const bool vowel = first == 'A' || first == 'I' || first == 'O' || first == 'S';
    return std::string(vowel ? "an " : "a ") + facts.name;
}

std::optional<BankFormat> signatureFormat(const uint8_t* data, size_t size) {
    if (startsWith(data, size, 0, "WOPL3-BANK\0", 11)) {
        return BankFormat::Wopl;
    }
    if (startsWith(data, size, 0, "WOPL3-INST\0", 11)) {
        return BankFormat::Opli;
    }
    if (startsWith(data, size, 0, "#OPL_II#", 8)) {
        return BankFormat::Op2;
    }
    if (startsWith(data, size, 0, "IBK\x1A", 4)) {
        return BankFormat::Ibk;
    }
    if (startsWith(data, size, 0, "SBI\x1A", 4) || startsWith(data, size, 0, "SBI\x1D", 4)) {
        return BankFormat::Sbi;
    }
    // This signature starts at offset 2, so at least 8 bytes are needed for a match.
    if (startsWith(data, size, 2, "ADLIB-", 6)) {
        return BankFormat::AdlibBank;
    }
    return std::nullopt;
}

// Splits each row's endings at spaces: ".tim .snd" is tried as ".tim", then from index 5 as
// ".snd".
std::optional<BankFormat> formatOfName(const std::string& name) {
    for (const FormatFacts& facts : formats) {
        std::string endings = facts.extensions;
        size_t start = 0;
        while (start < endings.size()) {
            size_t end = endings.find(' ', start);
            if (end == std::string::npos) {
                end = endings.size();
            }
            if (endsWith(name, endings.substr(start, end - start))) {
                return facts.format;
            }
            start = end + 1;
        }
    }
    return std::nullopt;
}

// Bank 0 is left unsaid: program 5 reads "program 5" in bank 0 and "bank 2 program 5" in bank 2.
// Listed records ignore the bank and count from one, so number 0 reads "record 1".
std::string slotText(const BankSlot& slot) {
    const std::string bank = slot.bank != 0 ? "bank " + std::to_string(slot.bank) + " " : "";
    switch (slot.kind) {
        case BankSlot::Kind::Listed:
            return "record " + std::to_string(slot.number + 1);
        case BankSlot::Kind::Melodic:
            return bank + "program " + std::to_string(slot.number);
        case BankSlot::Kind::Percussion:
            return bank + "drum key " + std::to_string(slot.number);
    }
    return std::string();
}

// Rows with a signature are skipped, so WOPL's 4194304 bytes do not count; the AdLib timbre bank
// sets the result, 65535 * 57 = 3735495.
size_t mostUnsignedBytes() {
    size_t most = 0;
    for (const FormatFacts& facts : formats) {
        if (!facts.signature && facts.mostBytes > most) {
            most = facts.mostBytes;
        }
    }
    return most;
}

}  // namespace banks
