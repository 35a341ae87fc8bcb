// What every register log a reader accepts must satisfy, whatever bytes it came from, and a short
// play of it, so that the sanitizers see the play model walk it too.
#ifndef FMTUNE_FUZZ_LOG_READER_CHECKS_H
#define FMTUNE_FUZZ_LOG_READER_CHECKS_H

#include <cstdlib>
#include <vector>

#include "playback/logs/register_log.h"
#include "playback/model/log_play_model.h"

inline void checkReadLog(const LogError& error, const RegisterLog& log, size_t size) {
    if (error.failed) {
        if (error.reason.empty() || error.offset > size) {
            std::abort();
        }
        return;
    }
    uint64_t last = 0;
    for (const LogWrite& write : log.writes) {
        if (write.reg > 0x1FF || write.time < last || write.time > log.length) {
            std::abort();
        }
        last = write.time;
    }
    if (log.looped && (log.loopTime >= log.length || log.loopWriteIndex > log.writes.size())) {
        std::abort();
    }
    // Twice round the loop, a few blocks at most: enough to cross a pass boundary in short logs.
    LogPlayModel model(log, 2);
    std::vector<float> block(2 * 512);
    for (int i = 0; i < 8 && !model.finished(); ++i) {
        model.render(block.data(), 512);
    }
}

#endif
