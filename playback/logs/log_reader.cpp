/*
 * Chooses a format's reader from the leading bytes alone and passes it ownership of the buffer.
 */
#include "playback/logs/log_reader.h"

#include <utility>

#include "playback/logs/dro_reader.h"
#include "playback/logs/vgm_reader.h"

Refusal readRegisterLog(std::vector<uint8_t> bytes, RegisterLog& log) {
    // The kind is settled before a case moves the bytes away; gzip data is refused here, not
    // inflated.
    switch (logKindOf(bytes.data(), bytes.size())) {
        case LogKind::Vgm:
            return readVgmLog(std::move(bytes), log);
        case LogKind::Dro:
            return readDroLog(std::move(bytes), log);
        case LogKind::Gzip:
            return Refusal::at(0, "compressed: inflate it first");
        case LogKind::NotALog:
            break;
    }
    return Refusal::at(0, "neither a VGM file nor a DOSBox raw OPL capture");
}
