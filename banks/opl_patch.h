// An instrument as bank files store it, in the chip's own register images: one two-operator
// voice, a four-operator voice, two two-operator voices sounding together (a "double voice"),
// or a blank. Every reader decodes its layout into this and every writer encodes from it, so
// that the one mapping to and from our record (patch_mapping.h) serves every format.
#ifndef FMTUNE_BANKS_OPL_PATCH_H
#define FMTUNE_BANKS_OPL_PATCH_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/tune_model.h"
#include "banks/bank_model.h"

namespace banks {

// The images of one operator's registers 0x20, 0x40, 0x60, 0x80 and 0xE0, in that order: the
// order of our record's operator bytes too.
using OperatorImage = std::array<uint8_t, 5>;

struct TwoOpVoice {
    OperatorImage modulator{};
    OperatorImage carrier{};
    // The channel's 0xC0 image: feedback in bits 3..1, connection in bit 0 (1: both operators
    // sound), and whatever the file stored in bits 7..4.
    uint8_t channel = 0;

    bool isZero() const;
};

enum class VoiceKind : uint8_t { TwoOp, FourOp, DoubleVoice, Blank };

struct OplPatch {
    VoiceKind kind = VoiceKind::TwoOp;
    // TwoOp: the voice. FourOp: the lower channel n of the pair (the chip's operators 1 and 2).
    // DoubleVoice: voice 1.
    TwoOpVoice first;
    // FourOp: channel n + 3 (operators 3 and 4). DoubleVoice: voice 2. Otherwise unused (a
    // reader says so when a file stores something there).
    TwoOpVoice second;
    // DoubleVoice: how far voice 2 sounds above voice 1, in F-number steps.
    int secondVoiceSteps = 0;
};

// An instrument on its way between a file's bytes and a Bank.
struct BankEntry {
    size_t number = 0;  // as the bank it came from numbers it, for messages
    authoring::Bytes name;
    BankSlot slot;
    OplPatch patch;
    std::vector<std::string> dropped;
    bool unused = false;
};

}  // namespace banks

#endif
