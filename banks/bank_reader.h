// Any bank file fmtune reads, from its bytes: told by its signature, else by its layout (TMB by
// its size, the AdLib timbre bank by its header, AdLib INS by its size and first word, the AIL
// library by its index), and read into our record. What cannot be told is refused; nothing is
// guessed.
#ifndef FMTUNE_BANKS_BANK_READER_H
#define FMTUNE_BANKS_BANK_READER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "banks/bank_model.h"
#include "outcome/refusal.h"

namespace banks {

// The format the bytes are in, or none.
std::optional<BankFormat> detectBankFormat(const uint8_t* data, size_t size);

struct ReadBank {
    Bank bank;
    // Why not, at the byte it is about: "cut short: ...", "no SBI signature".
    Refusal refusal;
};

// `nameHint`: the file's name. When the bytes are none of the formats, a name that ends like one
// has that format's reader say what is wrong with them (a TMB cut short is told as that).
ReadBank readBank(const uint8_t* data, size_t size, const std::string& nameHint = std::string());

// Reads the bytes as `format`, whatever they look like.
ReadBank readBankAs(BankFormat format, const uint8_t* data, size_t size);

}  // namespace banks

#endif
