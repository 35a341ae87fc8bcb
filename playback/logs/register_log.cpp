/*
 * Converts log time to synth frames and recognises file kinds by signature.
 */
#include "playback/logs/register_log.h"

#include <cstring>

#include "synth/opl3_synth.h"

uint64_t logFrame(uint64_t time, uint32_t rate) {
    // Adding rate - 1 rounds up: at rate 1000, a product of 2500 gives 3499 / 1000 = 3, while 2000
    // stays 2.
    return (time * Opl3Synth::sampleRate + rate - 1) / rate;
}

LogKind logKindOf(const uint8_t* data, size_t size) {
    // Size is tested first, so short input is never read past its end.
    if (size >= 4 && std::memcmp(data, "Vgm ", 4) == 0) {
        return LogKind::Vgm;
    }
    if (size >= 8 && std::memcmp(data, "DBRAWOPL", 8) == 0) {
        return LogKind::Dro;
    }
    if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
        return LogKind::Gzip;
    }
    return LogKind::NotALog;
}

const char* chipName(RegisterLog::Chip chip) {
    return chip == RegisterLog::Chip::Opl3 ? "OPL3" : "OPL2";
}
