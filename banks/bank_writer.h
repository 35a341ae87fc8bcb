// Bank files written from our records: each instrument brought into what the format can hold by
// the one mapping, placed where its slot says, and encoded; what could not come along reported
// per instrument.
#ifndef FMTUNE_BANKS_BANK_WRITER_H
#define FMTUNE_BANKS_BANK_WRITER_H

#include <string>
#include <vector>

#include "banks/bank_model.h"
#include "outcome/refusal.h"

namespace banks {

struct WrittenBank {
    authoring::Bytes bytes;
    // One list per instrument given, in order: what the file does not hold of it.
    std::vector<std::vector<std::string>> dropped;
    // Too many instruments for the format, one with no place in it, two for one place.
    Refusal refusal;
};

// `numbers`: how the bank they came from numbers the instruments, for the messages; 1, 2, ...
// when empty.
WrittenBank writeBank(const std::vector<BankInstrument>& instruments, BankFormat format,
                      const std::vector<size_t>& numbers = {});

}  // namespace banks

#endif
