#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/player_harness.h"

using namespace test_tune;

namespace {

struct DecodeCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint8_t columnMemory;
    int note, octave, instrument, command, parameter;
    bool last;
    size_t consumed;
    uint8_t memoryAfter;
};

// Cases are shown by name: printed as bytes they would show a pointer, different in each build.
void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.name;
}

class DecodeEntry : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeEntry, FillsTheDecodeFields) {
    const DecodeCase& c = GetParam();
    auto player = std::make_unique<TunePlayer>();
    // Stale values that a decode must overwrite.
    player->noteNumber = 9;
    player->noteOctave = 6;
    player->noteInstrument = 99;
    player->noteCommand = 99;
    player->noteParameter = 99;
    const uint8_t* position = c.bytes.data();
    uint8_t memory = c.columnMemory;
    const bool last = player->decodeEntry(position, memory);
    EXPECT_EQ(player->noteNumber, c.note);
    EXPECT_EQ(player->noteOctave, c.octave);
    EXPECT_EQ(player->noteInstrument, c.instrument);
    EXPECT_EQ(player->noteCommand, c.command);
    EXPECT_EQ(player->noteParameter, c.parameter);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(static_cast<size_t>(position - c.bytes.data()), c.consumed);
    EXPECT_EQ(memory, c.memoryAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, DecodeEntry,
    ::testing::Values(
        // Last entry of channel 0, nothing else.
        DecodeCase{"LastEmptyEntry", {0x80}, 4, 0, 0, 0, 0, 0, true, 1, 4},
        // Channel 3 with every field, not the last of its line.
        DecodeCase{"EveryField", {0x73, 0x35, 0x07, 0x0C, 0x30}, 4, 5, 3, 7, 12, 0x30, false, 5, 7},
        // Key off taking the column's instrument.
        DecodeCase{"KeyOffReusingTheColumnInstrument", {0xC2, 0x9F}, 4, 15, 1, 4, 0, 0, true, 2, 4},
        // An explicit instrument wins over the reuse bit and becomes the column memory.
        DecodeCase{"ExplicitInstrumentWins", {0xE0, 0xC1, 0x09}, 4, 1, 4, 9, 0, 0, true, 3, 9},
        // An explicit instrument 0 clears the column memory.
        DecodeCase{"InstrumentZeroClearsTheMemory", {0xA0, 0x00}, 4, 0, 0, 0, 0, 0, true, 2, 0},
        // Whole-byte instrument and command values.
        DecodeCase{
            "WholeByteValues", {0xB5, 0xFF, 0xC8, 0x99}, 0, 0, 0, 0xFF, 0xC8, 0x99, true, 4, 0xFF}),
    [](const ::testing::TestParamInfo<DecodeCase>& testInfo) {
        return std::string(testInfo.param.name);
    });

std::vector<uint8_t> riffBlock() {
    // Lines 2, 5 (two entries, the first not last), 9 (last record).
    return {0x02, 0x80, 0x05, 0x41, 0x23, 0x81, 0x89, 0x90, 0x0D, 0x00};
}

TEST(SeekLine, FindsTheFirstRecordAtOrAfterTheLine) {
    const std::vector<uint8_t> block = riffBlock();
    const uint8_t* start = block.data();
    EXPECT_EQ(TunePlayer::seekLine(start, 0, false), start);
    EXPECT_EQ(TunePlayer::seekLine(start, 2, false), start);
    EXPECT_EQ(TunePlayer::seekLine(start, 3, false), start + 2);
    EXPECT_EQ(TunePlayer::seekLine(start, 5, false), start + 2);
    EXPECT_EQ(TunePlayer::seekLine(start, 6, false), start + 6);
    EXPECT_EQ(TunePlayer::seekLine(start, 9, false), start + 6);
    EXPECT_EQ(TunePlayer::seekLine(start, 10, false), nullptr);
    EXPECT_EQ(TunePlayer::seekLine(start, 63, false), nullptr);
}

TEST(SeekLine, WithOneEntryPerLineSkipsExactlyOneEntryPerRecord) {
    // Channel riff records: the entry's bit 7 is clear but each record still holds one entry.
    const std::vector<uint8_t> block = {0x00, 0x40, 0x31, 0x04, 0x10, 0x01, 0x02, 0x87, 0x00};
    const uint8_t* start = block.data();
    EXPECT_EQ(TunePlayer::seekLine(start, 1, true), start + 3);
    EXPECT_EQ(TunePlayer::seekLine(start, 5, true), start + 7);
    EXPECT_EQ(TunePlayer::seekLine(start, 8, true), nullptr);
}

}  // namespace
