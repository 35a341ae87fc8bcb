#include <gtest/gtest.h>

#include <random>
#include <string>

#include "player/tune_check.h"
#include "tests/support/player_harness.h"

using namespace test_tune;

namespace {

// A tune that uses every list of the format: an instrument riff, a voiceless instrument, jump
// markers, two patterns (one given twice) and two channel riffs.
Tune richTune() {
    Tune tune;
    tune.description = "rich";
    Instrument riffed = simpleInstrument(3, 4);
    riffed.riffSpeed = 2;
    riffed.hasRiff = true;
    riffed.riff = Block{{0, {Entry{1, note(3, 3), -1, 22, 4}, Entry{2, -1, -1, 31, 20}}},
                        {5, {Entry{0, note(5, 3)}}}};
    Instrument voiceless;
    voiceless.number = 9;
    voiceless.algorithm = 7;
    voiceless.opaque = {1, 2, 3, 4, 5, 6};
    tune.instruments = {simpleInstrument(1), riffed, voiceless};
    tune.orders = {0, 1, 0x80};
    tune.patterns = {{0, Block{{0, {Entry{0, note(1, 4), 1}, Entry{1, note(5, 4), 3, 27, 11}}},
                               {32, {Entry{0, keyOff()}}}}},
                     {1, Block{{0, {Entry{2, reuse(note(8, 3)), -1, 10, 3}}}}},
                     {0, Block{{4, {Entry{0, note(2, 4), 1}}}}}};
    tune.riffs = {{1, 1, Block{{0, {Entry{0, note(1, 3), -1, 1, 2}}}, {3, {Entry{0}}}}},
                  {2, 9, Block{{1, {Entry{5, -1, -1, 13, 0}}}}}};
    return tune;
}

TuneCheck check(const std::vector<uint8_t>& image) {
    return checkTuneImage(image.data(), image.size());
}

TEST(TuneCheck, AcceptsWellFormedTunes) {
    for (const Tune& tune : {richTune(), Tune{}}) {
        Tune complete = tune;
        if (complete.patterns.empty())
            complete.patterns = {{0, Block{{0, {{0}}}}}};
        const TuneCheck result = check(encodeTune(complete));
        EXPECT_TRUE(result.accepted) << result.reason;
        EXPECT_STREQ(result.reason, "");
    }
    Tune noRate = richTune();
    noRate.rateField = false;
    noRate.slowTiming = true;
    EXPECT_TRUE(check(encodeTune(noRate)).accepted);
}

TEST(TuneCheck, RejectsEveryTruncation) {
    const std::vector<uint8_t> image = encodeTune(richTune());
    for (size_t size = 0; size < image.size(); ++size) {
        // A copy of exactly `size` bytes, so that the sanitizers see any read past it.
        const std::vector<uint8_t> prefix(image.begin(), image.begin() + static_cast<long>(size));
        const TuneCheck result = check(prefix);
        EXPECT_FALSE(result.accepted) << size;
        EXPECT_LE(result.offset, size) << size;
        EXPECT_STRNE(result.reason, "") << size;
    }
}

struct Fault {
    const char* name;
    std::vector<uint8_t> image;
    uint32_t offset;
    const char* reason;
};

std::vector<Fault> faults() {
    std::vector<Fault> list;
    auto image = [](const Tune& tune) { return encodeTune(tune); };

    Tune tune = richTune();
    std::vector<uint8_t> bytes = image(tune);
    bytes[16] = 0x20;
    list.push_back({"Version", bytes, 0x10, "version byte at offset 0x10 is 0x20, not 0x21"});

    tune = richTune();
    tune.instruments[1].number = 200;
    bytes = image(tune);
    // The second record follows the header (16 + 2 + 2 + "rich\0") and the first record.
    list.push_back({"InstrumentNumber", bytes, 25 + 30,
                    "instrument record at offset 0x37: number 200 is outside 1..127"});

    tune = Tune{};
    tune.patterns = {{4, Block{{0, {Entry{0, note(1, 4), 1, 12, 40}}}}}};
    bytes = image(tune);
    // Declare one byte less than the record needs.
    const size_t lengthAt = 16 + 2 + 2 + 1 + 1 + 2 + 1;
    bytes[lengthAt] = static_cast<uint8_t>(bytes[lengthAt] - 1);
    bytes.erase(bytes.begin() + static_cast<long>(lengthAt + 2 + 5));
    list.push_back({"RecordPastBlock", bytes, static_cast<uint32_t>(lengthAt + 2),
                    "pattern 4: line record at offset 0x1b runs past the block's declared length"});

    tune = Tune{};
    tune.patterns = {{2, Block{{3, {{0}}}, {3, {{0}}}}}};
    list.push_back({"LinesNotIncreasing", image(tune), 0x1d,
                    "pattern 2: line record at offset 0x1d is for line 3, not after line 3"});

    tune = Tune{};
    tune.patterns = {{2, Block{{64, {{0}}}}}};
    list.push_back({"LineOutOfRange", image(tune), 0x1b,
                    "pattern 2: line record at offset 0x1b is for line 64, outside 0..63"});

    tune = Tune{};
    tune.patterns = {{0, Block{{0, {{0}}}}}};
    tune.riffs = {{3, 0, Block{{0, {{0}}}}}};
    bytes = image(tune);
    list.push_back({"RiffChannelZero", bytes, 0x1e,
                    "riff block at offset 0x1e: identity 0x30 names channel 0, outside 1..9"});

    tune = Tune{};
    tune.patterns = {{0, Block{{0, {{0}}}}}};
    bytes = image(tune);
    bytes.push_back(0x00);
    list.push_back(
        {"TrailingBytes", bytes, 0x1f, "1 byte follows the end of the image at offset 0x1f"});

    // Hand-made pattern blocks after an image whose order list is empty: the block's number
    // is at 0x17, its length at 0x18 and its data from 0x1a.
    auto withPattern = [&image](std::vector<uint8_t> block) {
        Tune empty;
        empty.orders = {};
        std::vector<uint8_t> made = image(empty);
        made.resize(made.size() - 2);
        made.insert(made.end(), block.begin(), block.end());
        made.insert(made.end(), {0xFF, 0xFF});
        return made;
    };
    list.push_back(
        {"BytesAfterLastRecord", withPattern({0x05, 0x03, 0x00, 0x80, 0x80, 0x00}), 0x1c,
         "pattern 5: 1 byte after the last line record at offset 0x1a belongs to no line "
         "record"});
    list.push_back(
        {"NoLastRecord", withPattern({0x05, 0x02, 0x00, 0x00, 0x80}), 0x1c,
         "pattern 5: the block ends at offset 0x1c without a last line record (a line byte "
         "with bit 7 set)"});
    list.push_back(
        {"EmptyBlock", withPattern({0x05, 0x00, 0x00}), 0x1a,
         "pattern 5: the block at offset 0x1a is empty; it needs at least one line record"});
    list.push_back({"LongBlock", withPattern({0x05, 0x00, 0x80, 0x80, 0x80}), 0x18,
                    "pattern 5: block length 32768 at offset 0x18 is above 32767"});
    list.push_back(
        {"BlockPastImage", withPattern({0x05, 0x10, 0x00, 0x80, 0x80}), 0x18,
         "pattern 5: the block at offset 0x1a declares 16 bytes, past the end of the image"});

    tune = Tune{};
    tune.description = "abc";
    bytes = image(tune);
    bytes.resize(20 + 3);
    list.push_back(
        {"Description", bytes, 0x14, "the description at offset 0x14 has no terminating 0 byte"});

    tune = richTune();
    tune.instruments[1].riff = Block{};
    list.push_back(
        {"EmptyInstrumentRiff", image(tune), 0x57,
         "riff of instrument 3: the block at offset 0x57 is empty; it needs at least one "
         "line record"});
    return list;
}

TEST(TuneCheck, NamesTheFaultAndItsOffset) {
    for (const Fault& fault : faults()) {
        SCOPED_TRACE(fault.name);
        const TuneCheck result = check(fault.image);
        EXPECT_FALSE(result.accepted);
        EXPECT_STREQ(result.reason, fault.reason);
        EXPECT_EQ(result.offset, fault.offset);
    }
}

// Whatever the check accepts, load and thousands of ticks read only inside the image: images
// are copied to buffers of their exact size, where the sanitizers catch a read past the end.
TEST(TuneCheck, WhatItAcceptsPlaysWithinTheImage) {
    const std::vector<uint8_t> original = encodeTune(richTune());
    std::mt19937 random(20261222);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> image = original;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f) {
            image[random() % image.size()] = static_cast<uint8_t>(random());
        }
        if (random() % 4 == 0)
            image.resize(random() % image.size());
        const TuneCheck result = check(image);
        if (!result.accepted) {
            EXPECT_LT(result.offset, image.size() + 1);
            continue;
        }
        ++accepted;
        auto player = std::make_unique<TunePlayer>();
        player->load(image.data(), nullptr, nullptr);
        for (int t = 0; t < 2000; ++t)
            player->tick();
    }
    // Enough mutants survive for the playing half of this test to mean something.
    EXPECT_GT(accepted, 100);
}

}  // namespace
