/*
 * Picks one codec for a block of bank bytes and turns what that codec reads into instrument
 * records. Detection tries the signature first, then the layouts of the formats that have none,
 * and falls back on the ending of the name hint. The chosen codec fills patches, which recordOf
 * turns into records one by one. A refusal from the codec ends the read before an instrument is
 * added.
 */
#include "banks/bank_reader.h"

#include "banks/bank_formats.h"
#include "banks/formats/format_codecs.h"
#include "banks/patch_mapping.h"

namespace banks {

namespace {

BankReader readerOf(BankFormat format) {
    switch (format) {
        case BankFormat::Sbi:
            return readSbi;
        case BankFormat::Ibk:
            return readIbk;
        case BankFormat::AdlibBank:
            return readAdlibBank;
        case BankFormat::AdlibInstrument:
            return readAdlibInstrument;
        case BankFormat::AdlibTimbres:
            return readAdlibTimbres;
        case BankFormat::Op2:
            return readOp2;
        case BankFormat::Tmb:
            return readTmb;
        case BankFormat::Wopl:
            return readWopl;
        case BankFormat::Opli:
            return readOpli;
        case BankFormat::AilTimbres:
            return readAilTimbres;
    }
    return readSbi;
}

// The size must match exactly: 2 timbres with definitions at 24 give namesEnd 24 and dataEnd 136,
// so only a file of 136 bytes passes.
bool looksLikeTimbres(const uint8_t* data, size_t size) {
    if (size < 6 || data[0] != 1 || data[1] != 0) {
        return false;
    }
    const size_t count = readLe16(data + 2);
    const size_t definitions = readLe16(data + 4);
    const size_t namesEnd = 6 + 9 * count;
    const size_t dataEnd = definitions + 56 * count;
    return definitions >= 6 && size == (namesEnd > dataEnd ? namesEnd : dataEnd);
}

bool looksLikeAdlibInstrument(const uint8_t* data, size_t size) {
    return (size == 80 || size == 54 || size == 28) && data[0] == 0 && data[1] == 0;
}

// Index entries whose offsets lie inside the file, each at a timbre of 14 or 25 bytes, up to
// FF FF.
bool looksLikeAil(const uint8_t* data, size_t size) {
    size_t at = 0;
    for (; at + 6 <= size; at += 6) {
        if (data[at] == 0xFF && data[at + 1] == 0xFF) {
            return at > 0;
        }
        const size_t offset = readLe32(data + at + 2);
        // Compared by subtraction so that a huge offset cannot wrap; two bytes must remain for the
        // length word read next.
        if (offset > size || size - offset < 2) {
            return false;
        }
        const uint16_t length = readLe16(data + offset);
        if ((length != 14 && length != 25) || size - offset < length) {
            return false;
        }
    }
    // The loop stops with fewer than 6 bytes left, so an end mark in the last 2 to 5 bytes is
    // tested here. An index without entries is not accepted.
    return at + 2 <= size && at > 0 && data[at] == 0xFF && data[at + 1] == 0xFF;
}

}  // namespace

std::optional<BankFormat> detectBankFormat(const uint8_t* data, size_t size) {
    if (const auto format = signatureFormat(data, size)) {
        return format;
    }
    // Size alone decides here, so this has to come after the signatures.
    if (size == factsOf(BankFormat::Tmb).mostBytes) {
        return BankFormat::Tmb;
    }
    if (looksLikeTimbres(data, size)) {
        return BankFormat::AdlibTimbres;
    }
    if (looksLikeAdlibInstrument(data, size)) {
        return BankFormat::AdlibInstrument;
    }
    if (looksLikeAil(data, size)) {
        return BankFormat::AilTimbres;
    }
    return std::nullopt;
}

ReadBank readBankAs(BankFormat format, const uint8_t* data, size_t size) {
    ReadBank result;
    result.bank.format = format;
    ReadEntries read;
    result.refusal = readerOf(format)(data, size, read);
    if (result.refusal) {
        return result;
    }
    result.bank.notes = std::move(read.notes);
    for (BankEntry& entry : read.entries) {
        BankInstrument instrument;
        instrument.dropped = std::move(entry.dropped);
        // The codec's dropped list is moved in first because recordOf is handed that same list;
        // moving it afterwards would overwrite anything added there. The name follows because this
        // assignment replaces the whole record.
        instrument.record = recordOf(entry.patch, instrument.dropped);
        instrument.record.name = std::move(entry.name);
        instrument.slot = entry.slot;
        instrument.unused = entry.unused;
        result.bank.instruments.push_back(std::move(instrument));
    }
    return result;
}

ReadBank readBank(const uint8_t* data, size_t size, const std::string& nameHint) {
    if (const auto format = detectBankFormat(data, size)) {
        return readBankAs(*format, data, size);
    }
    if (const auto named = formatOfName(nameHint)) {
        return readBankAs(*named, data, size);
    }
    ReadBank result;
    result.refusal = Refusal::at(0,
                                 "not a bank file of a format fmtune reads (WOPL, OPLI, OP2, "
                                 "IBK, SBI, AdLib BNK, INS or timbre bank, TMB, AIL)");
    return result;
}

}  // namespace banks
