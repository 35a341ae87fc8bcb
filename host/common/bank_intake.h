// Instrument banks as every host takes them, the command line and the page alike: a bank file
// of any format fmtune reads, or a tune (source or image) whose instruments make a bank, or the
// instruments a register log plays. One rule says what a file is and how large it may be:
//   - a bank file may hold what its format's largest layout holds, at most (banks/
//     bank_formats.cpp: a 52-byte SBI, a 3204-byte IBK, a 4 MiB WOPL ...); a file whose first
//     bytes name no format may hold the most a format without a signature may, about 3.6 MiB;
//   - tune source and images as host/common/file_intake.h has them;
//   - a register log is refused here with a pointer to `bank extract`, which reads it through
//     the log readers, within their limits.
// What a bank is told as, in this order: a format's signature; the ending of its name (.tmb,
// .ins, ...), so that such a file cut short is told as cut short; tune source; a tune image
// the structural check takes; a format without a signature told by its layout.
#ifndef FMTUNE_HOST_COMMON_BANK_INTAKE_H
#define FMTUNE_HOST_COMMON_BANK_INTAKE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "banks/bank_model.h"
#include "banks/log_patches.h"
#include "outcome/refusal.h"
#include "playback/logs/register_log.h"

// The most a bank file starting with `first` (its first bytes, as file_intake's inputPeekBytes
// gives them) and called `name` may hold.
size_t bankInputLimit(const uint8_t* first, size_t size, const std::string& name);

// "NAME: too large: N bytes, where an OP2 bank holds at most 11908"; `size` 0 when not known.
Refusal bankTooLarge(const std::string& name, uint64_t size, size_t limit, const uint8_t* first,
                     size_t firstSize);

// Whether a file's first bytes (a signature) or its name (an ending such as .op2) say it is a
// bank file rather than a tune or a log, for a host that takes both kinds where they come.
bool isBankFile(const uint8_t* first, size_t size, const std::string& name);

struct TakenBank {
    std::string name;                         // as the user knows the file
    std::string kind;                         // "OP2 bank", "tune", "register log"
    std::optional<banks::BankFormat> format;  // a bank file's
    // Its instruments numbered from 1 as listed. A tune's are at their numbers (instrument 05
    // is the fifth), the numbers it leaves out unused records.
    banks::Bank bank;
    // What is true of the file as a whole, as lines "NAME: note: ...".
    std::vector<std::string> notes;
    // A log's: where each instrument was found, in the bank's order.
    std::vector<banks::LogPatch> found;
    uint32_t timeRate = 0;
    // "NAME: not a readable OP2 bank: cut short: ... (offset 0x2e00)", with its offset.
    Refusal refusal;
};

TakenBank takeBank(const std::vector<uint8_t>& bytes, const std::string& name);

// The instruments a register log keys on, as a bank in the order they are first heard, named
// by their channel and time and the log's title.
TakenBank instrumentsOfLog(const RegisterLog& log, const std::string& name);

// "genmidi.op2 30 (program 29)", "song.vgm: channel 3 from 0:01.25, 12 notes": where instrument
// `index` of the bank came from.
std::string instrumentOrigin(const TakenBank& taken, size_t index);
// For an instrument a log plays, the part after the log's name: "channel 3 from 0:01.25, 12
// notes"; empty for others.
std::string foundText(const TakenBank& taken, size_t index);

#endif
