/*
 * Chooses a reader by the kind of the bytes and passes both bytes and `log` on to it, while gzip
 * data and unknown kinds are refused at offset 0 with `log` untouched.
 */
#include "playback/log_readers/log_reader.h"

#include <utility>

#include "playback/log_readers/dro_reader.h"
#include "playback/log_readers/vgm_reader.h"

Refusal readRegisterLog(std::vector<uint8_t> bytes, RegisterLog& log) {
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
