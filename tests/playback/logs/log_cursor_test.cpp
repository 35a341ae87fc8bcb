/*
 * Checks that a LogCursor meets the same writes at the same times however it got to where it
 * stands: from a new cursor, after toStart or after toLoop. Logs come from builder images through
 * the real reader, and the builder's own list of writes is the measure. Edge cases are a loop with
 * no write after it, a log that does not loop and logs without writes.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "playback/log_readers/log_reader.h"
#include "playback/logs/log_cursor.h"
#include "tests/support/log_builder.h"

namespace {

using log_builder::Dro;
using log_builder::TimedWrite;
using log_builder::Vgm;

RegisterLog read(std::vector<uint8_t> bytes) {
    RegisterLog log;
    const Refusal refusal = readRegisterLog(std::move(bytes), log);
    EXPECT_FALSE(refusal) << refusal.reason << " at " << refusal.offset;
    return log;
}

// Leaves the cursor at its end, so a second walk finds nothing unless toStart or toLoop comes
// first.
std::vector<TimedWrite> walkFrom(LogCursor& cursor) {
    std::vector<TimedWrite> writes;
    for (; !cursor.atEnd(); cursor.advance()) {
        writes.push_back({cursor.write().time, cursor.write().reg, cursor.write().value});
    }
    return writes;
}

// The times stay as they are in the whole log; they are not counted from the loop point.
std::vector<TimedWrite> writesFrom(const Vgm& vgm, size_t first) {
    return std::vector<TimedWrite>(vgm.writes().begin() + static_cast<long>(first),
                                   vgm.writes().end());
}

// The loop point lies among other chips' commands and waits, a few commands before its first
// write, so the cursor has to step to it.
TEST(LogCursor, FromTheLoopPointItMeetsTheWritesAfterItAtTheirTimes) {
    Vgm vgm;
    vgm.opl3(0x20, 0x01).wait(30).raw({0x50, 0x9F}).opl3(0x120, 0x02).wait(7);
    // The loop point is at sample 37, after two writes. The first write past it comes at 42 and
    // the next at 142.
    vgm.loopHere().raw({0x52, 0x2A, 0x80}).wait(5).raw({0x30, 0x01});
    vgm.opl3(0xA0, 0x44).wait(100).opl3(0x1B0, 0x31).wait(9);
    const RegisterLog log = read(vgm.build());
    ASSERT_TRUE(log.looped);
    LogCursor cursor(log);
    EXPECT_EQ(walkFrom(cursor), vgm.writes());
    cursor.toLoop();
    EXPECT_EQ(walkFrom(cursor), writesFrom(vgm, vgm.loopWriteIndex()));
    cursor.toStart();
    EXPECT_EQ(walkFrom(cursor), vgm.writes());
}

TEST(LogCursor, ALoopAfterTheLastWriteHasNoneToMeet) {
    Vgm vgm;
    vgm.opl3(0x20, 0x01).wait(30).loopHere().wait(70);
    const RegisterLog log = read(vgm.build());
    ASSERT_TRUE(log.looped);
    LogCursor cursor(log);
    // The cursor does have a write to offer at first, so the end seen after toLoop comes from the
    // jump.
    EXPECT_FALSE(cursor.atEnd());
    cursor.toLoop();
    EXPECT_TRUE(cursor.atEnd());
}

TEST(LogCursor, ALogThatDoesNotLoopGoesBackToItsStart) {
    Vgm vgm;
    vgm.opl3(0x20, 0x01).wait(30).opl3(0x23, 0x02);
    const RegisterLog log = read(vgm.build());
    ASSERT_FALSE(log.looped);
    LogCursor cursor(log);
    // Moves off the first write, so that toLoop has something to undo.
    cursor.advance();
    cursor.toLoop();
    EXPECT_EQ(walkFrom(cursor), vgm.writes());
}

// A capture's bank is a switch that lasts: going back to the start must forget the last one.
TEST(LogCursor, ACaptureStartsOverOnTheLowBank) {
    Dro dro;
    dro.major = 1;
    dro.minor = 0;
    dro.write(0x20, 0x01).delay(3).write(0x1A0, 0x10).write(0x1B0, 0x31);
    const RegisterLog log = read(dro.build());
    LogCursor cursor(log);
    EXPECT_EQ(walkFrom(cursor), dro.writes());
    // The first walk ends in the high bank. Were that kept, the opening write to 0x20 would come
    // out as 0x120.
    cursor.toStart();
    EXPECT_EQ(walkFrom(cursor), dro.writes());
}

TEST(LogCursor, ALogWithoutWritesIsAtItsEndAtOnce) {
    Vgm vgm;
    vgm.wait(441).loopHere().wait(441);
    const RegisterLog log = read(vgm.build());
    LogCursor cursor(log);
    EXPECT_TRUE(cursor.atEnd());
    cursor.toLoop();
    EXPECT_TRUE(cursor.atEnd());
    // A log made by hand, with no bytes, is one too.
    const RegisterLog empty;
    EXPECT_TRUE(LogCursor(empty).atEnd());
}

}  // namespace
