// The one mapping between the register images bank files store and our instrument record,
// for every format alike:
//   - one 2-op voice: its modulator is operator 2 and its carrier operator 1 (the second half's
//     pair), feedback and connection from its 0xC0 image, algorithm 0 (FM) or 1 (additive);
//   - a 4-op voice: the chip's operators 1..4 are our operators 4, 3, 2, 1, the connection bits
//     of channels n and n+3 choose algorithm 2 (0,0), 3 (1,0) or 4 (0,1; two FM pairs);
//   - a double voice: voice 1 on the second half (operators 1, 2), voice 2 on the first
//     (operators 3, 4), algorithm 4, 5 or 6 by their connections, voice 2's pitch as detune;
//   - a blank: algorithm 7.
// What a side cannot hold is reported in `dropped`, never left out unsaid.
#ifndef FMTUNE_BANKS_PATCH_MAPPING_H
#define FMTUNE_BANKS_PATCH_MAPPING_H

#include <string>
#include <vector>

#include "authoring/tune_model.h"
#include "banks/opl_patch.h"

namespace banks {

// What a format's instruments may be beyond one 2-op voice.
struct VoiceRoom {
    bool fourOp = false;
    bool doubleVoice = false;
    bool blank = false;
};

authoring::Instrument recordOf(const OplPatch& patch, std::vector<std::string>& dropped);

OplPatch patchOf(const authoring::Instrument& record, VoiceRoom room,
                 std::vector<std::string>& dropped);

}  // namespace banks

#endif
