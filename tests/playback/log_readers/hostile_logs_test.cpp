// Logs made to hurt: lengths, counts and offsets far past the data, waits that add up past 32
// bits, loops that would be walked without end, and files past the size limit. Each one is
// either refused with one reason at one offset, or read as exactly what it says and played
// within that, without reading, looping or allocating in proportion to what it claims.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "playback/log_readers/log_reader.h"
#include "playback/logs/log_cursor.h"
#include "playback/logs/log_limits.h"
#include "playback/model/log_play_model.h"
#include "tests/support/log_builder.h"

namespace {

using log_builder::Dro;
using log_builder::put32;
using log_builder::TimedWrite;
using log_builder::Vgm;

struct Hostile {
    std::string name;
    std::vector<uint8_t> bytes;
    const char* reason;  // a part of the refusal's reason; nullptr for a log that is read
    size_t offset;       // of the refusal
    uint64_t length;     // of a log that is read, on its own clock
    std::vector<TimedWrite> writes;
};

Hostile refused(std::string name, std::vector<uint8_t> bytes, size_t offset, const char* reason) {
    return Hostile{std::move(name), std::move(bytes), reason, offset, 0, {}};
}

template <typename Builder>
Hostile read(std::string name, const Builder& builder, uint64_t length) {
    return Hostile{std::move(name), builder.build(), nullptr, 0, length, builder.writes()};
}

std::vector<TimedWrite> walk(const RegisterLog& log) {
    std::vector<TimedWrite> writes;
    for (LogCursor cursor(log); !cursor.atEnd(); cursor.advance()) {
        writes.push_back({cursor.write().time, cursor.write().reg, cursor.write().value});
    }
    return writes;
}

void expectOutcome(const Hostile& c) {
    SCOPED_TRACE(c.name);
    RegisterLog log;
    const Refusal refusal = readRegisterLog(c.bytes, log);
    if (c.reason != nullptr) {
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal.offset, c.offset);
        EXPECT_NE(refusal.reason.find(c.reason), std::string::npos) << refusal.reason;
        return;
    }
    ASSERT_FALSE(refusal) << refusal.reason << " at " << refusal.offset;
    EXPECT_EQ(log.length, c.length);
    EXPECT_EQ(walk(log), c.writes);
    // The play lasts what the log says, and starts at once however long that is.
    LogPlayModel model(log, 0);
    EXPECT_EQ(model.lengthFrames(), logFrame(c.length, log.timeRate));
    std::vector<float> block(2 * 256);
    EXPECT_EQ(model.render(block.data(), 256), std::min<uint64_t>(256, model.lengthFrames()));
}

std::vector<uint8_t> damaged(const Vgm& vgm, size_t field, uint32_t value) {
    std::vector<uint8_t> bytes = vgm.build();
    put32(bytes, field, value);
    return bytes;
}

// The loop holds `others` commands for other chips and a one-sample wait, and no writes.
Vgm busyLoop(int others) {
    Vgm vgm;
    vgm.opl3(0x20, 0x01).wait(10).loopHere();
    for (int i = 0; i < others; ++i) {
        vgm.raw({0x30, 0x00});
    }
    vgm.wait(1);
    return vgm;
}

TEST(HostileVgm, IsRefusedAtOneOffsetOrPlaysWithinWhatItSays) {
    // Header 0x100 bytes, then 0x5E 20 01 at 0x100, 0x61 0A 00 at 0x103, 0x66 at 0x106.
    Vgm small;
    small.opl3(0x20, 0x01).wait(10);
    Vgm claimsForever = small;
    claimsForever.totalGiven = true;
    claimsForever.total = 0xFFFFFFFF;
    Vgm pastThirtyTwoBits;
    pastThirtyTwoBits.opl3(0x20, 0x01).wait(0xFFFFFFFF).opl3(0xB0, 0x31).wait(2);
    Vgm bigBlock;
    bigBlock.opl3(0x20, 0x01).raw({0x67, 0x66, 0x00, 0xFF, 0xFF, 0xFF, 0x7F});
    Vgm tagged = small;
    tagged.tags("a", "b", "c");
    std::vector<uint8_t> bigTag = tagged.build();
    const size_t tag = 0x14 + bigTag[0x14] + (size_t{bigTag[0x15]} << 8);
    put32(bigTag, tag + 8, 0xFFFFFFFF);

    const Hostile cases[] = {
        read("a length of 2^32 - 1 samples, 27 hours", claimsForever, 0xFFFFFFFF),
        read("waits past 2^32 samples", pastThirtyTwoBits, 0x100000001),
        refused("an end-of-file offset of 4 GiB", damaged(small, 0x04, 0xFFFFFFFF), 0x04,
                "end-of-file offset 0x100000003 is outside the file"),
        refused("a data offset of 4 GiB", damaged(small, 0x34, 0xFFFFFFFF), 0x34,
                "data offset 0x100000033 is outside the file"),
        refused("a loop offset of 4 GiB", damaged(small, 0x1C, 0xFFFFFFFF), 0x1C,
                "loop offset 0x10000001b is outside the data"),
        refused("a GD3 offset of 4 GiB", damaged(small, 0x14, 0xFFFFFFFF), 0x14,
                "GD3 offset 0x100000013 is outside the file"),
        refused("a GD3 tag of 4 GiB of text", bigTag, tag + 8,
                "texts (4294967295 bytes) run past the end of the file"),
        refused("a data block of 2 GiB", bigBlock.build(), 0x103,
                "a data block of 2147483647 bytes runs past the end of the data"),
        refused("a loop walked for 66 commands a sample", busyLoop(65).build(), 0x1C,
                "holds 66 commands besides its writes in 1 samples (at most 64 a sample)"),
        read("a loop walked for 64 commands a sample", busyLoop(63), 11),
    };
    for (const Hostile& c : cases) {
        expectOutcome(c);
    }
}

TEST(HostileDro, IsRefusedAtOneOffsetOrPlaysWithinWhatItSays) {
    Dro small;  // version 2.0: pairs from 0x1B
    small.write(0x20, 0x01).delay(10);
    Dro claimsForever = small;
    claimsForever.givenLengthMs = true;
    claimsForever.lengthMs = 0xFFFFFFFF;
    Dro claimsForever1 = claimsForever;
    claimsForever1.major = 1;
    claimsForever1.minor = 0;
    Dro pastThirtyTwoBits;
    pastThirtyTwoBits.write(0x20, 0x01).delay(0xFFFFFFFF).write(0x1B0, 0x31).delay(2);
    Dro pastThirtyTwoBits1 = pastThirtyTwoBits;
    pastThirtyTwoBits1.major = 0;
    pastThirtyTwoBits1.minor = 1;
    std::vector<uint8_t> equalDelays = small.build();
    equalDelays[0x18] = equalDelays[0x17];
    std::vector<uint8_t> manyPairs = small.build();
    put32(manyPairs, 0x0C, 0xFFFFFFFF);
    std::vector<uint8_t> longData = claimsForever1.build();
    put32(longData, 0x10, 0xFFFFFFFF);

    const Hostile cases[] = {
        read("2.0 with a length of 2^32 - 1 ms, 49.7 days", claimsForever, 0xFFFFFFFF),
        read("1.0 with a length of 2^32 - 1 ms, 49.7 days", claimsForever1, 0xFFFFFFFF),
        read("2.0 with delays past 2^32 ms", pastThirtyTwoBits, 0x100000001),
        read("1.0 with delays past 2^32 ms", pastThirtyTwoBits1, 0x100000001),
        refused("one code for both delays", equalDelays, 0x17, "delay codes are both 0x1"),
        refused("2^32 - 1 pairs", manyPairs, 0x0C,
                "4294967295 pairs of data run past the end of the file"),
        refused("4 GiB of data", longData, 0x10,
                "the data (4294967295 bytes) runs past the end of the file"),
    };
    for (const Hostile& c : cases) {
        expectOutcome(c);
    }
}

// Cut anywhere, a log is refused at an offset within what is left: nothing is read past it.
TEST(HostileLogs, EveryTruncationIsRefusedWithinWhatIsLeft) {
    Vgm vgm;
    vgm.opl3(0x20, 0x01).wait(1000).loopHere().raw({0x52, 0x2A, 0x80}).dataBlock(0, 5);
    vgm.opl3(0x1B0, 0x31).wait(70000).tags("Title", "Game", "Author");
    Dro version2;
    version2.write(0x20, 0x01).delay(300).write(0x1B0, 0x31).delay(7);
    Dro version1 = version2;
    version1.major = 1;
    version1.minor = 0;
    version1.oneByteHardwareType = true;
    version1.write(0x04, 0x60).delay(70000);
    for (const std::vector<uint8_t>& whole : {vgm.build(), version2.build(), version1.build()}) {
        for (size_t size = 0; size < whole.size(); ++size) {
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
            RegisterLog log;
            const Refusal refusal = readRegisterLog(cut, log);
            ASSERT_TRUE(refusal) << size << " of " << whole.size() << " bytes";
            EXPECT_LE(refusal.offset, size) << refusal.reason;
        }
    }
}

// A VGM of exactly `size` bytes: one write, then a data block that fills the rest.
std::vector<uint8_t> vgmOfSize(size_t size) {
    Vgm vgm;
    vgm.opl3(0x20, 0x01).raw({0x67, 0x66, 0x00, 0, 0, 0, 0});
    std::vector<uint8_t> bytes = vgm.build();
    const size_t blockSize = size - bytes.size();
    bytes.insert(bytes.end() - 1, blockSize, 0x5E);  // before the end command
    put32(bytes, 0x04, static_cast<uint32_t>(bytes.size() - 4));
    put32(bytes, 0x100 + 3 + 3, static_cast<uint32_t>(blockSize));
    return bytes;
}

TEST(HostileLogs, TheLimitIsOnThePlainBytes) {
    RegisterLog log;
    const Refusal atLimit = readRegisterLog(vgmOfSize(maxLogBytes), log);
    EXPECT_FALSE(atLimit) << atLimit.reason;
    EXPECT_EQ(log.bytes.size(), maxLogBytes);
    EXPECT_EQ(log.writeCount, 1u);
    EXPECT_EQ(log.skippedCommands, 1u);

    std::vector<uint8_t> dro = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L', 2, 0, 0, 0};
    dro.resize(maxLogBytes + 1);
    const std::vector<uint8_t>& capture = dro;
    const std::vector<uint8_t> vgm = vgmOfSize(maxLogBytes + 1);
    for (const std::vector<uint8_t>* bytes : {&vgm, &capture}) {
        const Refusal refusal = readRegisterLog(*bytes, log);
        EXPECT_EQ(refusal.offset, maxLogBytes);
        EXPECT_EQ(refusal.reason, "larger than 64 MiB, the most a log may take");
    }
}

}  // namespace
