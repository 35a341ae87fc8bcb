// What a host makes of a taken bank (host/common/bank_intake.h): its instruments picked by
// number, the bank written in another format or as tune source, instruments taken into a tune's
// source through the editing core, a listing line each, and a tune to audition one on.
#ifndef FMTUNE_HOST_COMMON_BANK_OUTPUT_H
#define FMTUNE_HOST_COMMON_BANK_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editing/commands/edit_commands.h"
#include "host/common/bank_intake.h"
#include "outcome/refusal.h"

// The instruments a bank lists: those that are not unused records, by index.
std::vector<size_t> listedInstruments(const banks::Bank& bank);

// "5", "1-128", "3,7,30-40": instruments by their numbers in the bank, in the order given; a
// range takes the used ones in it, a single number must name one. Empty: every listed one.
Refusal pickInstruments(const banks::Bank& bank, const std::string& picks,
                        std::vector<size_t>& picked);

// One line of a listing: number, place (in banks with General MIDI places), name, 2-op or
// 4-op, how it sounds.
std::string listingLine(const TakenBank& taken, size_t index);

// `instrument 12 "Piano": dropped note_offset=-12, fine_tune=130`, or empty when nothing was.
std::string droppedLine(size_t number, const authoring::Bytes& name,
                        const std::vector<std::string>& dropped);

struct ConvertedBank {
    std::vector<uint8_t> bytes;
    std::vector<std::string> dropped;  // droppedLine for each instrument that dropped anything
    Refusal refusal;
};

// Whether a file name's ending names a format `convert` writes (a bank format, or .tune).
bool writableBankName(const std::string& name);

// The picked instruments (`picked` by index; empty: every listed one) as the file `outName`'s
// ending asks: a bank format, or ".tune" for instrument sections to paste. In tune source each
// keeps its number in the bank when none is picked, so that the source converts back to the
// same places; picked ones are numbered from 01 in the order picked. A tune numbers its
// instruments 01..7F, so a bank with more is picked from first.
ConvertedBank convertBank(const TakenBank& taken, const std::vector<size_t>& picked,
                          const std::string& outName);

// "30" takes instrument 30 as the lowest instrument number the tune leaves free; "30:0A" takes
// it as instrument 0A, in place of the one the tune has of that number.
struct TakeRequest {
    size_t index = 0;
    int number = -1;  // 1..127, or -1 for the lowest free
};
Refusal parseTakeRequest(const banks::Bank& bank, const std::string& text, TakeRequest& request);

// The command that puts instrument `index` into a tune as instrument `number`, with comments
// that say where it came from and what it dropped: one undoable change.
editing::PutInstrument takeCommand(const TakenBank& taken, size_t index, uint8_t number);

struct TakenInto {
    std::string text;                // the source after the take
    std::vector<std::string> lines;  // what each request came to, and what it dropped
    Refusal refusal;
};

// The requests carried out on `source` in order, everything else in it kept byte for byte. A
// source that does not build is refused as it is, with its fault.
TakenInto takeIntoSource(const std::string& source, const std::string& fileName,
                         const TakenBank& taken, const std::vector<TakeRequest>& requests);

// A tune image that holds `record` as instrument 01 and nothing else, for AuditionModel to
// sound it on a chip of its own.
std::vector<uint8_t> auditionImage(const authoring::Instrument& record);

// What `fmtune bank play` strikes to let an instrument be heard, as note bytes on one channel,
// each held for `milliseconds` and the last let go after it: a rising C major arpeggio that
// ends on a held C-5, or a drum's own key twice.
struct AuditionStep {
    uint8_t note = 0;  // as a pattern entry's note byte
    uint32_t milliseconds = 0;
};
std::vector<AuditionStep> auditionPhrase(const banks::BankInstrument& instrument);

#endif
