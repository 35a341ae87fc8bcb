// What every register log a reader accepts must satisfy, whatever bytes it came from: a cursor
// walks it to its end from the start and from the loop point, meeting the writes the reader
// counted in time order and within the length, and a short play of it, so that the sanitizers
// see the play model walk it too.
#ifndef FMTUNE_FUZZ_LOG_READER_CHECKS_H
#define FMTUNE_FUZZ_LOG_READER_CHECKS_H

#include <cstdlib>
#include <vector>

#include "chip/opl3_registers.h"
#include "outcome/refusal.h"
#include "playback/logs/log_cursor.h"
#include "playback/logs/log_limits.h"
#include "playback/logs/register_log.h"
#include "playback/model/log_play_model.h"

// The writes from where the cursor is to the end; aborts on one out of order or out of range.
inline size_t walkToTheEnd(LogCursor& cursor, const RegisterLog& log, uint64_t from) {
    size_t writes = 0;
    uint64_t last = from;
    for (; !cursor.atEnd(); cursor.advance()) {
        const LogWrite& write = cursor.write();
        if (write.reg >= opl3::registerCount || write.time < last || write.time > log.length) {
            std::abort();
        }
        last = write.time;
        ++writes;
    }
    return writes;
}

inline void checkWalks(const RegisterLog& log) {
    LogCursor cursor(log);
    if (walkToTheEnd(cursor, log, 0) != log.writeCount) {
        std::abort();
    }
    if (log.looped) {
        if (log.loopTime >= log.length || log.loopWriteIndex > log.writeCount) {
            std::abort();
        }
        cursor.toLoop();
        if (walkToTheEnd(cursor, log, log.loopTime) != log.writeCount - log.loopWriteIndex) {
            std::abort();
        }
    }
}

inline void checkReadLog(const Refusal& refusal, const RegisterLog& log, size_t size) {
    if (refusal) {
        if (!refusal.hasOffset() || refusal.offset > size) {
            std::abort();
        }
        return;
    }
    if (log.bytes.size() != size || size > maxLogBytes) {
        std::abort();
    }
    checkWalks(log);
    // Twice round the loop, a few blocks at most: enough to cross a pass boundary in short logs.
    LogPlayModel model(log, 2);
    std::vector<float> block(2 * 512);
    for (int i = 0; i < 8 && !model.finished(); ++i) {
        model.render(block.data(), 512);
    }
}

#endif
