// An instrument bank as fmtune holds it, whatever file it came from: each instrument in our own
// record (the tune source's `instrument` section, authoring::Instrument), where the bank kept it,
// and what the file held for it that the record has no place for. Readers fill it from bytes,
// writers make bytes of it; nothing here touches a file.
#ifndef FMTUNE_BANKS_BANK_MODEL_H
#define FMTUNE_BANKS_BANK_MODEL_H

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/tune_model.h"

namespace banks {

enum class BankFormat : uint8_t {
    Sbi,
    Ibk,
    AdlibBank,
    AdlibInstrument,
    AdlibTimbres,
    Op2,
    Tmb,
    Wopl,
    Opli,
    AilTimbres,
};

// Where an instrument sits in its bank. Banks made for General MIDI place each instrument at a
// program or, for drums, at the key that plays it; the others simply list their instruments.
// Converting between banks keeps the place where the other bank has one.
struct BankSlot {
    enum class Kind : uint8_t { Listed, Melodic, Percussion };
    Kind kind = Kind::Listed;
    // Melodic and percussion: WOPL's bank MSB << 8 | LSB (its index in version 1 files, which
    // name no banks), AIL's bank number; 0 in banks of one.
    uint16_t bank = 0;
    // Listed: the place in the list from 0. Melodic: the program 0..127. Percussion: the key.
    uint16_t number = 0;
};

struct BankInstrument {
    authoring::Instrument record;  // its number is set where it goes into a tune
    BankSlot slot;
    // What the file holds for it that the record has not, each as "field=value" or a short
    // phrase, in the file's own terms ("note_offset=-12", "unused voice 2 data").
    std::vector<std::string> dropped;
    // A record of a fixed-size bank that holds nothing: all zero, without a name.
    bool unused = false;
};

struct Bank {
    BankFormat format = BankFormat::Sbi;
    // In the file's order; a bank's instruments are numbered from 1 in this order, unused
    // records counted, so that a number names one place in the file.
    std::vector<BankInstrument> instruments;
    // What is true of the file as a whole: a variant it is in, bank-wide fields left behind.
    std::vector<std::string> notes;
};

}  // namespace banks

#endif
