/*
 * Checks the bytes of VGM logs by parsing them back. The first test drives the log directly, one
 * wait at a time. The other two export whole tunes, one that repeats and one that doesn't, and
 * check the writes, their sample times, the loop and the ending. Tunes count ticks and the log
 * counts samples at 44100 a second, so expected times are worked out from tick numbers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "playback/vgm_export.h"
#include "playback/vgm_log.h"
#include "tests/support/test_tunes.h"
#include "tests/support/vgm_reader.h"
#include "tune/builtin_tune.h"

namespace {

using test_tune::encodeTune;

std::vector<uint8_t> builtinImage() {
    return std::vector<uint8_t>(builtinTuneImage, builtinTuneImage + builtinTuneSize);
}

TEST(VgmLog, WaitsUseTheShortestCommands) {
    // One command waits at most 65535 samples, with its count low byte first: 848 is 0x0350, so
    // 0x50 0x03. The bytes 0x70 to 0x7F wait 1 to 16 samples, and 0x62 and 0x63 wait 735 and 882
    // without a count.
    const struct {
        uint64_t samples;
        std::vector<uint8_t> commands;
    } cases[] = {
        {0, {}},
        {1, {0x70}},
        {16, {0x7F}},
        {17, {0x61, 0x11, 0x00}},
        {735, {0x62}},
        {882, {0x63}},
        {848, {0x61, 0x50, 0x03}},
        {65535, {0x61, 0xFF, 0xFF}},
        {65536, {0x61, 0xFF, 0xFF, 0x70}},
        {65535 + 882, {0x61, 0xFF, 0xFF, 0x63}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        vgm::Log log;
        log.wait(c.samples);
        const std::vector<uint8_t> file = log.finish({});
        const std::vector<uint8_t> data(
            file.begin() + vgm::headerSize,
            file.begin() + vgm::headerSize + static_cast<long>(c.commands.size()));
        EXPECT_EQ(data, c.commands);
        // The end marker straight after the expected bytes shows that no further command follows,
        // which the comparison above can't tell.
        EXPECT_EQ(file[vgm::headerSize + c.commands.size()], vgm::endOfData);
        const VgmFile parsed = readVgm(file);
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.totalSamples, c.samples);
        EXPECT_EQ(parsed.sumOfWaits, c.samples);
    }
}

// The log holds exactly the writes the player makes, load's at sample 0 and tick k's at
// floor(k x 44100 / 52), up to the tick of the repeat; it loops back to the first tick.
TEST(VgmExport, HoldsThePlayersWritesAtTheirTicksUntilTheRepeat) {
    const std::vector<uint8_t> image = builtinImage();
    const uint32_t repeatTick = test_tunes::ticksUntilRepeat(image);
    const std::vector<test_tunes::Write> expected = test_tunes::traceWrites(image, repeatTick - 1);

    vgm::Tags tags;
    tags.title = "built-in tune";
    const VgmExport result = exportVgm(image.data(), tags);
    EXPECT_TRUE(result.length.repeated);
    EXPECT_EQ(result.length.ticks, repeatTick);

    const VgmFile file = readVgm(result.file);
    ASSERT_EQ(file.error, "");
    EXPECT_GE(file.version, 0x151u);
    EXPECT_EQ(file.eofOffset, result.file.size() - 4);
    EXPECT_EQ(file.ymf262Clock, 14318180u);
    EXPECT_EQ(file.totalSamples, file.sumOfWaits);
    EXPECT_EQ(file.totalSamples, uint64_t{repeatTick} * 44100 / 52);
    ASSERT_TRUE(file.hasLoop);
    // Tick 1 is due at sample 44100 / 52 = 848, so the loop leaves out load's writes at sample 0.
    EXPECT_EQ(file.loopSample, 44100u / 52);
    EXPECT_EQ(file.loopSamples, file.totalSamples - 44100u / 52);
    EXPECT_EQ(file.tags.size(), 11u);
    EXPECT_EQ(file.tags[0], "built-in tune");

    ASSERT_EQ(file.writes.size(), expected.size());
    size_t firstTickWrite = 0;
    while (expected[firstTickWrite].tick == 0) {
        ++firstTickWrite;
    }
    EXPECT_EQ(firstTickWrite, 433u) << "load makes the writes of reset";
    EXPECT_EQ(file.loopWriteIndex, firstTickWrite);
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(file.writes[i].reg, expected[i].reg) << "write " << i;
        ASSERT_EQ(file.writes[i].value, expected[i].value) << "write " << i;
        // Multiplying before dividing keeps lost fractions from adding up: tick 13 falls on 11025,
        // where 13 waits of 848 would give 11024. The product needs 64 bits from tick 97392 on.
        ASSERT_EQ(file.writes[i].sample, uint64_t{expected[i].tick} * 44100 / 52) << "write " << i;
    }
}

TEST(VgmExport, ATuneThatNeverRepeatsEndsSilencedAtTheLimitWithoutLoop) {
    const std::vector<uint8_t> image = encodeTune(test_tunes::neverRepeatingTune());
    const VgmExport result = exportVgm(image.data(), {});
    EXPECT_FALSE(result.length.repeated);
    // An hour at 18 ticks a second is 64800 ticks of 2450 samples each, which gives the total
    // checked below.
    EXPECT_EQ(result.length.ticks, 3600u * 18u);
    const VgmFile file = readVgm(result.file);
    ASSERT_EQ(file.error, "");
    EXPECT_FALSE(file.hasLoop);
    EXPECT_EQ(file.totalSamples, 3600u * 44100u);
    // The final reset: its sweep, then OPL3 mode as its last write, at the end of the log.
    ASSERT_GE(file.writes.size(), 433u);
    const VgmWrite& last = file.writes.back();
    EXPECT_EQ(last.reg, 0x105);
    EXPECT_EQ(last.value, 0x01);
    EXPECT_EQ(last.sample, file.totalSamples);
    // Counting 433 writes back from the end finds the first one of the reset. The size check above
    // keeps this unsigned index from wrapping.
    EXPECT_EQ(file.writes[file.writes.size() - 433].reg, 0x020);
}

}  // namespace
