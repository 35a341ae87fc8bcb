#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chip/opl3_registers.h"
#include "playback/exports/vgm_export.h"
#include "playback/exports/vgm_log.h"
#include "player/player_view.h"
#include "player/tune_player.h"
#include "tests/support/paced_replay.h"
#include "tests/support/test_tunes.h"
#include "tests/support/vgm_reader.h"
#include "tune/builtin_tune.h"

namespace {

using test_tune::encodeTune;

std::vector<uint8_t> builtinImage() {
    return std::vector<uint8_t>(builtinTuneImage, builtinTuneImage + builtinTuneSize);
}

TEST(VgmLog, WaitsUseTheShortestCommands) {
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
    // The log ends at the repeat tick's due sample, round(t x 44100 / 52), and loops back to
    // where tick 1's writes are due.
    EXPECT_EQ(file.totalSamples, (uint64_t{repeatTick} * 44100 * 2 + 52) / 104);
    ASSERT_TRUE(file.hasLoop);
    EXPECT_EQ(file.loopSample, 848u);
    EXPECT_EQ(file.loopSamples, file.totalSamples - 848u);
    EXPECT_EQ(file.tags.size(), 11u);
    EXPECT_EQ(file.tags[0], "built-in tune");

    ASSERT_EQ(file.writes.size(), expected.size());
    size_t firstTickWrite = 0;
    while (expected[firstTickWrite].tick == 0) {
        ++firstTickWrite;
    }
    EXPECT_EQ(firstTickWrite, 433u) << "load makes the writes of reset";
    EXPECT_EQ(file.loopWriteIndex, firstTickWrite);
    // Each write at a sample of its own, no earlier than its tick is due.
    const std::vector<uint64_t> samples = paced_replay::pacedSamples(expected, 52);
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(file.writes[i].reg, expected[i].reg) << "write " << i;
        ASSERT_EQ(file.writes[i].value, expected[i].value) << "write " << i;
        ASSERT_EQ(file.writes[i].sample, samples[i]) << "write " << i;
    }
}

TEST(VgmExport, ATuneThatNeverRepeatsEndsSilencedAtTheLimitWithoutLoop) {
    const std::vector<uint8_t> image = encodeTune(test_tunes::neverRepeatingTune());
    const VgmExport result = exportVgm(image.data(), {});
    EXPECT_FALSE(result.length.repeated);
    EXPECT_EQ(result.length.ticks, 3600u * 18u);
    const VgmFile file = readVgm(result.file);
    ASSERT_EQ(file.error, "");
    EXPECT_FALSE(file.hasLoop);
    // The final reset after the limit tick's writes, its sweep one write a sample from the
    // limit's due sample on, then OPL3 mode as its last write, at the end of the log.
    ASSERT_GE(file.writes.size(), 433u);
    const VgmWrite& last = file.writes.back();
    EXPECT_EQ(last.reg, 0x105);
    EXPECT_EQ(last.value, 0x01);
    EXPECT_EQ(last.sample, file.totalSamples);
    const VgmWrite& first = file.writes[file.writes.size() - 433];
    EXPECT_EQ(first.reg, 0x020);
    EXPECT_GE(first.sample, 3600u * 44100u);
    EXPECT_EQ(last.sample - first.sample, 432u);
}

// Positions 0, 1, then a jump back to 1: the first pass's loop starts where position 1 first
// plays, not at the tune's start, or every time round the intro would play again.
TEST(VgmExport, OnePassLoopsBackToWhereTheTuneGoes) {
    test_tune::Tune tune = test_tunes::singleNoteTune(1, 4, 2);
    tune.orders = {0, 0, 0x80 | 1};
    const std::vector<uint8_t> image = encodeTune(tune);
    const VgmExport result = exportVgm(image.data(), {});
    ASSERT_TRUE(result.length.repeated);
    const VgmFile file = readVgm(result.file);
    ASSERT_EQ(file.error, "");
    ASSERT_TRUE(file.hasLoop);

    auto player = std::make_unique<TunePlayer>();
    player->load(image.data(), nullptr, nullptr);
    const auto rate = static_cast<uint64_t>(PlayerView(*player).tickRate());
    const uint64_t positionOneTick = 1 + 64 * 6;  // 64 lines at speed 6
    EXPECT_EQ(file.loopSample, (2 * positionOneTick * 44100 + rate) / (2 * rate));
    const std::vector<test_tunes::Write> writes =
        test_tunes::traceWrites(image, static_cast<uint32_t>(result.length.ticks - 1));
    const auto firstAtLoop = std::find_if(writes.begin(), writes.end(),
                                          [&](const auto& w) { return w.tick >= positionOneTick; });
    EXPECT_EQ(file.loopWriteIndex, static_cast<size_t>(firstAtLoop - writes.begin()));
    EXPECT_EQ(file.loopSamples, file.totalSamples - file.loopSample);
}

// Started mid-play, the log opens with the state a chip at power-on needs to stand where the
// player's does: every register once, the mode and pairs first, notes keyed only once their
// voices are set, the drum and depth register last.
TEST(VgmExport, AStartedLogOpensWithThePlayersWholeRegisterState) {
    const std::vector<uint8_t> image = builtinImage();
    VgmExportOptions options;
    options.hasStart = true;
    options.start = 1;
    const VgmExport result = exportVgm(image.data(), {}, options);
    ASSERT_TRUE(result.startReached);
    const VgmFile file = readVgm(result.file);
    ASSERT_EQ(file.error, "");

    // Where the play stands: the player ticked silently up to the first line of position 1.
    auto player = std::make_unique<TunePlayer>();
    player->load(image.data(), nullptr, nullptr);
    const PlayerView view(*player);
    while (!(view.linePlaysOnNextTick() && view.orderPosition() >= 1)) {
        player->tick();
    }
    const uint32_t startTick = view.tickCount() + 1;
    ASSERT_GT(startTick, 1u);

    // The state and the start tick's writes follow one another a sample apart from sample 0.
    std::vector<VgmWrite> state;
    for (const VgmWrite& w : file.writes) {
        if (w.sample != state.size()) {
            break;
        }
        state.push_back(w);
    }
    const std::vector<test_tunes::Write> startTickWrites = [&] {
        std::vector<test_tunes::Write> all = test_tunes::traceWrites(image, startTick);
        all.erase(std::remove_if(all.begin(), all.end(),
                                 [&](const auto& w) { return w.tick != startTick; }),
                  all.end());
        return all;
    }();
    ASSERT_GT(state.size(), startTickWrites.size());
    state.resize(state.size() - startTickWrites.size());  // the start tick's own writes follow

    // What the chip holds at the start: the last value the player wrote to each register.
    std::vector<int> expected(opl3::registerCount, -1);
    for (const test_tunes::Write& w : test_tunes::traceWrites(image, startTick - 1)) {
        expected[w.reg] = w.value;
    }
    std::vector<int> chip(opl3::registerCount, -1);
    for (const VgmWrite& w : state) {
        EXPECT_EQ(chip[w.reg], -1) << "register " << w.reg << " written twice";
        chip[w.reg] = w.value;
    }
    for (uint16_t reg = 0; reg < opl3::registerCount; ++reg) {
        EXPECT_EQ(chip[reg], expected[reg]) << "register " << reg;
    }
    EXPECT_EQ(state.front().reg, 0x105);
    EXPECT_EQ(state[1].reg, 0x104);
    EXPECT_EQ(state.back().reg, 0x0BD);
    const auto isKey = [](uint16_t reg) { return (reg & 0xFF) >= 0xB0 && (reg & 0xFF) <= 0xB8; };
    const auto firstKey =
        std::find_if(state.begin(), state.end(), [&](const VgmWrite& w) { return isKey(w.reg); });
    EXPECT_EQ(
        std::count_if(firstKey, state.end() - 1, [&](const VgmWrite& w) { return !isKey(w.reg); }),
        0)
        << "a voice register after a key";
    EXPECT_NE(std::count_if(state.begin(), state.end(),
                            [](const VgmWrite& w) {
                                return (w.reg & 0xFF) >= 0xB0 && (w.reg & 0xFF) <= 0xB8 &&
                                       (w.value & 0x20) != 0;
                            }),
              0)
        << "nothing sounding at the start: the fixture shows nothing";
}

}  // namespace
