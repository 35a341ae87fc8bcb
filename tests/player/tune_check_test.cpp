#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "player/tune_check.h"
#include "tests/support/player_harness.h"
#include "tests/support/tick_readable.h"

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

// An image with no instruments and the order list {0}, then hand-made pattern and riff lists:
// the pattern list starts at offset 0x18, so a first pattern block's data starts at 0x1b.
std::vector<uint8_t> withLists(const std::vector<uint8_t>& patternList,
                               const std::vector<uint8_t>& riffList = {0xFF}) {
    std::vector<uint8_t> bytes = encodeTune(Tune{});
    bytes.resize(bytes.size() - 2);
    bytes.insert(bytes.end(), patternList.begin(), patternList.end());
    bytes.push_back(0xFF);
    bytes.insert(bytes.end(), riffList.begin(), riffList.end());
    return bytes;
}

// A pattern block: number, 16-bit length, data.
std::vector<uint8_t> block(uint8_t number, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes = {number, static_cast<uint8_t>(data.size()),
                                  static_cast<uint8_t>(data.size() >> 8)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// Pattern 0 starts riff 1 of channel 1 on line 0 (command 27, parameter 11): a record of one
// entry, the last of the block.
const std::vector<uint8_t> startsRiff11 = {0x80, 0x90, 27, 11};

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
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

    // Channel byte 0x70 wants four more bytes; the block holds three.
    list.push_back({"RecordPastBlock", withLists(block(0, {0x80, 0xF0, 0x41, 0x01, 0x0C})), 0x1b,
                    "pattern 0: line record at offset 0x1b runs past the block"});
    list.push_back(
        {"NoLastRecord", withLists(block(0, {0x00, 0x80})), 0x1d,
         "pattern 0: the block ends at offset 0x1d without a last line record (a line byte "
         "with bit 7 set)"});
    list.push_back({"EmptyBlock", withLists(block(0, {})), 0x1b,
                    "pattern 0: the block at offset 0x1b is empty; it needs at least one line "
                    "record"});
    list.push_back(
        {"BlockPastImage", withLists({0x00, 0x10, 0x00, 0x80, 0x80}), 0x19,
         "pattern 0: the block at offset 0x1b declares 16 bytes, past the end of the image"});

    // A channel riff looks at the next record right after playing one, whatever its line.
    const std::vector<uint8_t> pattern = block(0, startsRiff11);
    list.push_back({"RiffLooksPastItsEnd",
                    withLists(pattern, concat(block(0x11, {0x3F, 0x80}), {0xFF})), 0x25,
                    "riff 1 of channel 1: the block ends at offset 0x25 without a last line "
                    "record (a line byte with bit 7 set)"});
    // Line 1 jumps to line 5, which the riff's search for it finds past a cut-off record.
    list.push_back(
        {"RiffJumpSearchesPastItsEnd",
         withLists(pattern,
                   concat(block(0x11, {0x00, 0x80, 0x01, 0x90, 13, 5, 0x02, 0x70}), {0xFF})),
         0x29, "riff 1 of channel 1: line record at offset 0x29 runs past the block"});

    // Line 63 sets the riff's speed, which keeps it running: line 64 plays, and the riff looks
    // for the record after it.
    list.push_back(
        {"RiffRunsOnPastLine63",
         withLists(pattern, concat(block(0x11, {0x3F, 0x10, 15, 1, 0x40, 0x00}), {0xFF})), 0x29,
         "riff 1 of channel 1: the block ends at offset 0x29 without a last line "
         "record (a line byte with bit 7 set)"});

    tune = Tune{};
    tune.description = "abc";
    bytes = image(tune);
    bytes.resize(20 + 3);
    list.push_back(
        {"Description", bytes, 0x14, "the description at offset 0x14 has no terminating 0 byte"});

    // Instrument 3 has a riff speed and is given on line 0: its riff starts there.
    tune = Tune{};
    Instrument riffed = simpleInstrument(3, 4);
    riffed.riffSpeed = 2;
    riffed.hasRiff = true;
    tune.instruments = {riffed};
    tune.patterns = {{0, Block{{0, {Entry{0, note(1, 4), 3}}}}}};
    list.push_back(
        {"EmptyInstrumentRiff", image(tune), 0x35,
         "riff of instrument 03: the block at offset 0x35 is empty; it needs at least one "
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

// Legal images whose parts can never be heard, or that ask for a part they lack: accepted, with
// one warning for each such part.
struct Said {
    uint32_t offset;
    TuneFinding finding;
    std::string reason;
};

struct Unheard {
    const char* name;
    std::vector<uint8_t> image;
    std::vector<Said> warnings;
};

std::vector<Unheard> unheardParts() {
    using F = TuneFinding;
    std::vector<Unheard> list;
    list.push_back(
        {"BytesAfterImage",
         concat(withLists(block(0, {0x80, 0x80})), {1, 2, 3}),
         {{0x1f, F::BytesAfterImage, "3 bytes after the image's last block are never read"}}});
    list.push_back({"BytesAfterLastRecord",
                    withLists(block(0, {0x80, 0x80, 0x00, 0x41})),
                    {{0x1d, F::BytesAfterLastRecord,
                      "pattern 0: 2 bytes after the block's last line record are never read"}}});
    list.push_back({"LineAbove63",
                    withLists(block(0, {0x05, 0x80, 0x40, 0x80, 0xC5, 0x81})),
                    {{0x1d, F::RecordsNeverPlay,
                      "pattern 0: line record for row 40 and the block's last 4 bytes "
                      "never play"}}});
    // Lines 62 and 63 fill the pattern's last two steps; the record after them never comes.
    list.push_back({"RecordAfterLine63",
                    withLists(block(0, {0x3E, 0x80, 0x3F, 0x80, 0x8A, 0x80})),
                    {{0x1f, F::RecordsNeverPlay,
                      "pattern 0: line record for row 0A and the block's last 2 bytes "
                      "never play"}}});
    // Not marked as the last record, but nothing reads on after line 63.
    list.push_back({"Line63EndsTheBlock", withLists(block(0, {0x3F, 0x80})), {}});
    // Played late, one line after the record before it.
    list.push_back({"LinesOutOfOrder", withLists(block(0, {0x08, 0x80, 0x83, 0x80})), {}});
    // Line 1 jumps (channel 2, command 13 to line 0): the pattern ends there, whatever follows.
    list.push_back({"PatternEndsAtItsJump",
                    withLists(block(0, {0x01, 0x91, 13, 0, 0x82, 0x80})),
                    {{0x1f, F::RecordsNeverPlay,
                      "pattern 0: line record for row 02 and the block's last 2 bytes "
                      "never play"}}});
    // A jump that may not be taken ends nothing: from column 9, which names no channel; past
    // line 63; or beside an instrument byte, whose instrument may have no chip voice. Row 02
    // plays, so nothing is unheard.
    list.push_back(
        {"PatternJumpsThatMayNotBeTaken",
         withLists(block(0, {0x01, 0x19, 13, 0, 0x10, 13, 64, 0xB0, 0, 13, 0, 0x82, 0x80})),
         {}});
    list.push_back({"PatternNoOrderPlays",
                    withLists(concat(block(0, {0x80, 0x80}), block(7, {0x05}))),
                    {{0x1d, F::PatternUnplayed, "pattern 7 is played by no order position"}}});
    list.push_back({"PatternReplaced",
                    withLists(concat(block(0, {0x00}), block(0, {0x80, 0x80}))),
                    {{0x18, F::PatternReplaced,
                      "pattern 0 is replaced by a later block of the same number and "
                      "never played"}}});
    list.push_back({"RiffOfChannel0",
                    withLists(block(0, {0x80, 0x80}), concat(block(0x30, {0x80, 0x80}), {0xFF})),
                    {{0x1e, F::RiffOfChannel0,
                      "riff block 0x30 names channel 0, which has no riffs; it is never "
                      "played"}}});
    list.push_back(
        {"RiffNothingStarts",
         withLists(block(0, {0x80, 0x80}), concat(block(0x25, {0x00}), {0xFF})),
         {{0x1e, F::RiffUnstarted, "riff 2 of channel 5 is started by no entry that plays"}}});
    // Lines 0 and 1 loop for ever: line 2 is the jump that loops them, read and not played, so
    // only line 3 is never heard.
    list.push_back(
        {"RiffLoopsBeforeItsEnd",
         withLists(
             block(0, startsRiff11),
             concat(block(0x11, {0x00, 0x80, 0x01, 0x80, 0x02, 0x90, 13, 0, 0x83, 0x80}), {0xFF})),
         {{0x2b, F::RecordsNeverPlay,
           "riff 1 of channel 1: line record for row 03 and the block's last 2 bytes "
           "never play"}}});
    // The loop's jump is the riff's last record: all of the riff is heard.
    list.push_back(
        {"RiffLoopsAtItsEnd",
         withLists(block(0, startsRiff11),
                   concat(block(0x11, {0x00, 0x80, 0x01, 0x80, 0x82, 0x90, 13, 0}), {0xFF})),
         {}});
    // The jump's entry also has a note (0x45), which the look-ahead reads past and nothing plays.
    list.push_back(
        {"RiffJumpWithANote",
         withLists(block(0, startsRiff11),
                   concat(block(0x11, {0x00, 0x80, 0x81, 0xD0, 0x45, 13, 0}), {0xFF})),
         {{0x25, F::JumpHidesEntries,
           "riff 1 of channel 1: the rest of the line record for row 01 after its jump never "
           "plays"}}});

    Tune tune;
    tune.orders = {0, 0x80, 0};
    tune.patterns = {{0, Block{{0, {{0}}}}}};
    list.push_back({"OrderPositionNeverReached",
                    encodeTune(tune),
                    {{0x19, F::OrderPositionUnreached, "order position 2 is never reached"}}});

    // Position 1 names pattern 7 and position 2 the number 100, which no block can have.
    tune.orders = {0, 7, 100};
    list.push_back({"OrderEntriesWithoutPatterns",
                    encodeTune(tune),
                    {{0x18, F::PatternMissing,
                      "order position 1 plays pattern 7, which the image does not hold"},
                     {0x19, F::PatternMissing,
                      "order position 2 plays pattern 100, which the image does not hold"}}});

    // Instrument 5 is given twice and told once; a tone slide (command 3) gives no instrument.
    tune = Tune{};
    tune.instruments = {simpleInstrument(1)};
    tune.patterns = {
        {0, Block{{0, {Entry{0, note(1, 4), 1}, Entry{1, -1, 6, 3, 4}, Entry{2, note(1, 4), 5}}},
                  {1, {Entry{0, note(1, 4), 5}}}}}};
    std::vector<uint8_t> image = encodeTune(tune);
    // The block's 15 bytes end before the two list terminators; the third entry of its first
    // record is 8 bytes in.
    const uint32_t given = static_cast<uint32_t>(image.size() - 2 - 15 + 8);
    list.push_back({"InstrumentNoRecordDefines",
                    image,
                    {{given, F::InstrumentUndefined,
                      "an entry gives instrument 05, which no instrument record defines"}}});

    // Riff 2 of channel 9 (parameter 29) is started and missing; channel 0 and parameters from
    // 100 on name no riff, which stops the channel's riff on purpose.
    list.push_back(
        {"RiffStartedButMissing",
         withLists(block(0, {0x00, 0x10, 27, 20, 0x11, 27, 100, 0x92, 29, 29, 0x80, 0x90, 27, 29})),
         {{0x22, F::RiffMissing,
           "an entry starts riff 2 of channel 9, which the image does not hold"}}});

    // An instrument riff's jump beside a second entry (an operator level) on its row 01.
    tune = Tune{};
    Instrument riffed = simpleInstrument(3, 4);
    riffed.riffSpeed = 2;
    riffed.hasRiff = true;
    riffed.riff = Block{{0, {Entry{1, note(3, 3)}}},
                        {1, {Entry{0, -1, -1, 13, 0}, Entry{2, -1, -1, 31, 20}}}};
    tune.instruments = {riffed};
    tune.patterns = {{0, Block{{0, {Entry{0, note(1, 4), 3}}}}}};
    image = encodeTune(tune);
    const uint8_t jumpRecord[] = {0x81, 0x10, 13, 0};
    const uint32_t jumpAt = static_cast<uint32_t>(
        std::search(image.begin(), image.end(), jumpRecord, jumpRecord + 4) - image.begin());
    list.push_back({"InstrumentRiffJumpBesideAnotherEntry",
                    image,
                    {{jumpAt, F::JumpHidesEntries,
                      "riff of instrument 03: the rest of the line record for row 01 after its "
                      "jump never plays"}}});

    tune = Tune{};
    Instrument numbered200 = simpleInstrument(1);
    numbered200.number = 200;
    Instrument noRiffSpeed = simpleInstrument(2);
    noRiffSpeed.hasRiff = true;
    noRiffSpeed.riff = Block{{0, {{1}}}};
    tune.instruments = {numbered200, noRiffSpeed};
    tune.patterns = {{0, Block{{0, {Entry{0, note(1, 4), 2}}}}}};
    list.push_back({"InstrumentsNeverHeard",
                    encodeTune(tune),
                    {{0x15, F::InstrumentWithoutSlot,
                      "instrument record numbered C8 has no slot (01..7F) and is never heard"},
                     {0x51, F::InstrumentRiffSpeed0,
                      "riff of instrument 02 never plays: its riff speed is 0"}}});
    return list;
}

TEST(TuneCheck, AcceptsWhatIsNeverHeardWithAWarning) {
    for (const Unheard& unheard : unheardParts()) {
        SCOPED_TRACE(unheard.name);
        const TuneCheck result = check(unheard.image);
        ASSERT_TRUE(result.accepted) << result.reason;
        ASSERT_EQ(result.warningCount, unheard.warnings.size())
            << (result.warningCount > 0 ? result.warnings[0].reason : "");
        for (size_t w = 0; w < unheard.warnings.size(); ++w) {
            EXPECT_EQ(result.warnings[w].offset, unheard.warnings[w].offset);
            EXPECT_EQ(result.warnings[w].finding, unheard.warnings[w].finding);
            EXPECT_EQ(result.warnings[w].reason, unheard.warnings[w].reason);
        }
    }
}

// A riff whose line 63 sets its speed plays its record for line 64 a tick later: no warning,
// and the note of that record reaches the chip.
TEST(TuneCheck, ARiffKeptRunningPastLine63PlaysLine64) {
    auto riffImage = [](uint8_t noteByte) {
        return withLists(block(0, startsRiff11),
                         concat(block(0x11, {0x3F, 0x10, 15, 1, 0xC0, 0x40, noteByte}), {0xFF}));
    };
    const std::vector<uint8_t> image = riffImage(0x45);
    const TuneCheck result = check(image);
    ASSERT_TRUE(result.accepted) << result.reason;
    EXPECT_EQ(result.warningCount, 0);
    // The riff starts on tick 1 at the song's speed 6: line 63 on tick 379, line 64 on 380.
    auto writesOnTick = [](const std::vector<uint8_t>& bytes, int wanted) {
        PlayerHarness harness;
        harness.loadImage(bytes);
        harness.tick(wanted - 1);
        return harness.tick();
    };
    EXPECT_NE(writesOnTick(image, 380), writesOnTick(riffImage(0x00), 380));
}

// What is never read is not looked at: a broken pattern that no order position plays, or one
// that a later block replaces, does not stop the tune.
TEST(TuneCheck, DoesNotReadBlocksThatNeverPlay) {
    const std::vector<uint8_t> broken = {0x00, 0xF0};
    EXPECT_TRUE(check(withLists(concat(block(0, {0x80, 0x80}), block(3, broken)))).accepted);
    EXPECT_TRUE(check(withLists(concat(block(0, broken), block(0, {0x80, 0x80})))).accepted);
    // The same block where it plays is refused.
    EXPECT_FALSE(check(withLists(concat(block(3, {0x80, 0x80}), block(0, broken)))).accepted);
}

// More warnings than TuneCheck keeps: all are counted, the kept ones are the first found.
TEST(TuneCheck, CountsWarningsBeyondThoseItKeeps) {
    std::vector<uint8_t> patterns = block(0, {0x80, 0x80});
    for (uint8_t number = 1; number <= 20; ++number) {
        patterns = concat(patterns, block(number, {0x80, 0x80}));
    }
    const TuneCheck result = check(withLists(patterns));
    ASSERT_TRUE(result.accepted);
    EXPECT_EQ(result.warningCount, 20);
    EXPECT_EQ(result.keptWarnings(), TuneCheck::warningCapacity);
    EXPECT_STREQ(result.warnings[0].reason, "pattern 1 is played by no order position");
    EXPECT_STREQ(result.warnings[TuneCheck::warningCapacity - 1].reason,
                 "pattern 12 is played by no order position");
}

// Every register write of a player, in order.
struct Heard {
    std::vector<Write> writes;
    static void record(void* context, uint16_t reg, uint8_t value) {
        static_cast<Heard*>(context)->writes.push_back({reg, value});
    }
};

// Whatever the check accepts, load and thousands of ticks read only inside the image, and the
// ticks only inside the order list and the blocks: images are copied to buffers of their exact
// size, where the sanitizers catch a read past the end, and a second player whose image has
// every other byte flipped after loading must write exactly what the first one writes.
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
        PlayerHarness plain;
        PlayerHarness flipped;
        plain.loadImage(image);
        flipped.loadImage(image);
        std::vector<uint8_t>& loaded = const_cast<std::vector<uint8_t>&>(flipped.image());
        tick_readable::flipUnreadable(loaded,
                                      tick_readable::tickReadable(image.data(), image.size()));
        for (int t = 0; t < 2000; ++t) {
            ASSERT_EQ(plain.tick(), flipped.tick()) << "round " << round << ", tick " << t;
        }
    }
    // Enough mutants survive for the playing half of this test to mean something.
    EXPECT_GT(accepted, 100);
}

}  // namespace
