#include "playback/logs/register_log.h"

#include <cstdio>
#include <cstring>

#include "playback/logs/dro_reader.h"
#include "playback/logs/log_bytes.h"
#include "playback/logs/vgm_reader.h"
#include "synth/opl3_synth.h"

uint64_t logFrame(uint64_t time, uint32_t rate) {
    return (time * Opl3Synth::sampleRate + rate - 1) / rate;
}

std::string hexText(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

LogKind logKindOf(const uint8_t* data, size_t size) {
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

LogError readRegisterLog(const uint8_t* data, size_t size, RegisterLog& log) {
    switch (logKindOf(data, size)) {
        case LogKind::Vgm:
            return readVgmLog(data, size, log);
        case LogKind::Dro:
            return readDroLog(data, size, log);
        case LogKind::Gzip:
            return logError(0, "compressed: inflate it first");
        case LogKind::NotALog:
            break;
    }
    return logError(0, "neither a VGM file nor a DOSBox raw OPL capture");
}

const char* chipName(RegisterLog::Chip chip) {
    return chip == RegisterLog::Chip::Opl3 ? "OPL3" : "OPL2";
}
