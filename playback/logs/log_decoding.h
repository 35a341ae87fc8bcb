// What decoding one command of a log gives: where the walk stands after it and what it did. The
// decoders of each format (playback/logs/vgm_commands.h, dro_commands.h) speak it, and both the
// readers' check and a LogCursor walk with them, so that what was checked is what plays.
#ifndef FMTUNE_PLAYBACK_LOGS_LOG_DECODING_H
#define FMTUNE_PLAYBACK_LOGS_LOG_DECODING_H

#include <cstddef>
#include <cstdint>

#include "outcome/refusal.h"
#include "playback/logs/register_log.h"

// Where a walk through a log's commands stands: all it takes to carry on from there.
struct LogPlace {
    size_t at = 0;      // the next command's offset
    uint64_t time = 0;  // on the log's clock, the waits before `at` added up
    uint16_t bank = 0;  // DRO 1.0: 0x100 after a switch to the high bank
};

enum class LogStep : uint8_t {
    Write,    // a write to the chip
    Other,    // a wait, a bank switch: what the log's own writes are steered by
    Skipped,  // another chip's command or a data block
    End,      // the end of the commands; the place stays on it
    Fault,    // a command that cannot be decoded; the place stays on it
};

struct LogEvent {
    LogStep step = LogStep::End;
    LogWrite write{};          // for a Write
    bool opl3Command = false;  // a write only an OPL3 takes: a YMF262 command or the high bank
};

// Decodes the command at `place` and moves past it, adding its wait. A Fault says why in
// `fault`, which is otherwise left as it is.
using LogStepper = LogEvent (*)(const RegisterLog& log, LogPlace& place, Refusal& fault);

#endif
