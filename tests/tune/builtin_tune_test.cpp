// The built-in tune: its bytes come from its source, and they have the shape the program's own
// tune promises (header, 14 instruments, 29 positions over patterns 0..20, no riffs).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "authoring/tune_authoring.h"
#include "player/tune_check.h"
#include "player/tune_player.h"
#include "tune/builtin_tune.h"

namespace {

// Copying into a vector gives the walk bounds-checked reads through at(), and lets whole images be
// compared with ==.
std::vector<uint8_t> builtinImage() {
    return std::vector<uint8_t>(builtinTuneImage, builtinTuneImage + builtinTuneSize);
}

// Joins two bytes, low one first: 0x83 then 0x00 gives 131. The shift binds tighter than the |, so
// only the second byte moves up. The reads are unchecked, so the caller must know that at + 1 lies
// inside the image.
uint16_t u16(const std::vector<uint8_t>& image, size_t at) {
    return static_cast<uint16_t>(image[at] | image[at + 1] << 8);
}

// The image's lists, read straight from the bytes so that the facts below do not lean on the
// authoring library's decoder.
struct Layout {
    std::vector<uint8_t> instrumentNumbers;
    std::vector<uint8_t> voiceBytes;
    std::vector<uint8_t> orders;
    std::vector<uint8_t> patternNumbers;
    std::vector<std::pair<size_t, size_t>> patternBlocks;  // data start, declared length
    uint8_t riffListFirstByte = 0;
    size_t end = 0;
};

// Moves one cursor through the sections in file order. No section has a stored offset, so each one
// is found only by stepping correctly over the one before it, and a wrong step size shows up in
// all later results. The fixed start at 20 fits a header that carries the two-byte rate field at
// 18.
Layout walk(const std::vector<uint8_t>& image) {
    Layout layout;
    size_t p = 20;
    while (image.at(p) != 0)
        ++p;  // description
    ++p;
    while (image.at(p) != 0) {
        layout.instrumentNumbers.push_back(image[p]);
        // Steps over the number byte, the count byte and as many bytes as the count says, so a
        // count of 5 moves the cursor by 7 and leaves it on the voice byte.
        p += 2 + image.at(p + 1);
        const uint8_t voice = image.at(p++);
        layout.voiceBytes.push_back(voice);
        // The low three bits of the voice byte choose the size of what follows: 6 bytes for the
        // value 7, 23 for the values 0 to 6.
        p += (voice & 7) == 7 ? 6 : 23;
        // Bit 7 announces a further block with its own two-byte length, which does not count those
        // two bytes themselves.
        if ((voice & 0x80) != 0)
            p += 2 + u16(image, p);
    }
    ++p;
    const uint8_t count = image.at(p++);
    layout.orders.assign(image.begin() + static_cast<long>(p),
                         image.begin() + static_cast<long>(p + count));
    p += count;
    // Pattern numbers are below 100, so the first byte of 100 or more ends the list. It is a
    // terminator and is stepped over below.
    while (image.at(p) < 100) {
        layout.patternNumbers.push_back(image[p]);
        const size_t length = u16(image, p + 1);
        layout.patternBlocks.push_back({p + 3, length});
        p += 3 + length;
    }
    ++p;
    layout.riffListFirstByte = image.at(p);
    // One past the first riff byte, which is the end of the image only when the riff list holds
    // nothing but its terminator.
    layout.end = p + 1;
    return layout;
}

TEST(BuiltinTune, CompilingItsSourceGivesExactlyItsBytes) {
    // The path comes from a macro. Binary mode hands the compiler the source's bytes without
    // line-ending translation.
    std::ifstream in(FMTUNE_TUNE_SOURCE, std::ios::binary);
    ASSERT_TRUE(in) << FMTUNE_TUNE_SOURCE;
    std::ostringstream text;
    text << in.rdbuf();
    const authoring::BuildResult built = authoring::buildTune(text.str(), "builtin_tune.tune");
    ASSERT_FALSE(built.refusal) << built.refusal.reason;
    EXPECT_EQ(built.image, builtinImage())
        << "regenerate tune/builtin_tune_image.cpp with tune/tools/image_to_cpp.py";
}

TEST(BuiltinTune, PassesTheCheckAndRoundTrips) {
    const std::vector<uint8_t> image = builtinImage();
    const TuneCheck check = checkTuneImage(image.data(), image.size());
    ASSERT_TRUE(check.accepted) << check.reason;
    const authoring::DumpResult dump = authoring::dumpTune(image.data(), image.size());
    ASSERT_FALSE(dump.refusal);
    // Only the bytes have to survive the round trip. The dumped text may be laid out differently
    // from the tune's own source.
    EXPECT_EQ(authoring::buildTune(dump.source, "dump").image, image);
}

TEST(BuiltinTune, HeaderHasTheProgramsTiming) {
    const std::vector<uint8_t> image = builtinImage();
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_TRUE(image[i] >= 0x20 && image[i] < 0x7F) << "signature byte " << i;
    }
    EXPECT_EQ(std::string(image.begin(), image.begin() + 6), "fmtune");
    EXPECT_EQ(image[16], 0x21);
    EXPECT_EQ(image[17], 0x26);  // speed 6, rate field present
    EXPECT_EQ(u16(image, 18), 131);
    EXPECT_EQ(image[20], 0);  // empty description
}

TEST(BuiltinTune, FourteenInstrumentsThirteenTwoOperatorOneAlgorithmSix) {
    const Layout layout = walk(builtinImage());
    // The set drops duplicates, so equal sizes for set and list prove the numbers distinct.
    // Fourteen distinct numbers between a lowest of 1 and a highest of 14 must be exactly 1 to 14.
    const std::set<uint8_t> numbers(layout.instrumentNumbers.begin(),
                                    layout.instrumentNumbers.end());
    EXPECT_EQ(layout.instrumentNumbers.size(), 14u);
    EXPECT_EQ(numbers.size(), 14u);
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), 14);
    int algorithmZero = 0;
    int algorithmSix = 0;
    for (uint8_t voice : layout.voiceBytes) {
        algorithmZero += (voice & 7) == 0;
        algorithmSix += (voice & 7) == 6;
        EXPECT_EQ(voice & 0x80, 0) << "no instrument has a riff";
    }
    EXPECT_EQ(algorithmZero, 13);
    EXPECT_EQ(algorithmSix, 1);
}

TEST(BuiltinTune, OrderListAndPatternBlocks) {
    const std::vector<uint8_t> image = builtinImage();
    const Layout layout = walk(image);
    ASSERT_EQ(layout.orders.size(), 29u);
    std::set<uint8_t> used;
    for (uint8_t entry : layout.orders) {
        EXPECT_LT(entry, 0x80) << "no jump markers";
        used.insert(entry);
    }
    std::set<uint8_t> expected;
    for (uint8_t p = 0; p <= 20; ++p)
        expected.insert(p);
    // Equality of the sets works both ways: every pattern is played somewhere, and no position
    // names a pattern without a block.
    EXPECT_EQ(used, expected);
    EXPECT_EQ(std::set<uint8_t>(layout.patternNumbers.begin(), layout.patternNumbers.end()),
              expected);
    // A pattern stored twice would vanish in the set comparison above, so the list's own length is
    // checked too.
    EXPECT_EQ(layout.patternNumbers.size(), 21u);
    for (const auto& [start, length] : layout.patternBlocks) {
        // Walk the records: the one whose line byte has bit 7 set must end the block exactly.
        size_t p = start;
        bool lastSeen = false;
        while (p < start + length) {
            const uint8_t lineByte = image[p++];
            for (;;) {
                const uint8_t channelByte = image[p++];
                // Bits 6 and 5 each add one byte and bit 4 adds two, so a channel byte with all
                // three set is followed by 4 bytes and one with only bit 4 set by 2.
                p += ((channelByte >> 6) & 1) + ((channelByte >> 5) & 1) +
                     2 * ((channelByte >> 4) & 1);
                // Bit 7 marks the last channel of a line, just as bit 7 of the line byte marks the
                // last line of the block.
                if ((channelByte & 0x80) != 0)
                    break;
            }
            if ((lineByte & 0x80) != 0) {
                lastSeen = true;
                break;
            }
        }
        EXPECT_TRUE(lastSeen);
        EXPECT_EQ(p, start + length) << "block at " << start;
    }
    EXPECT_EQ(layout.riffListFirstByte, 0xFF) << "no riff blocks";
    EXPECT_EQ(layout.end, image.size());
}

// A register sink that drops every write, since this test looks only at the player's position.
struct Silent {
    static void write(void*, uint16_t, uint8_t) {}
};

TEST(BuiltinTune, RepeatsOnlyAfterEveryPositionHasPlayed) {
    auto player = std::make_unique<TunePlayer>();
    player->load(builtinTuneImage, &Silent::write, nullptr);
    ASSERT_TRUE(player->ready);
    EXPECT_EQ(player->tickRate, 52);
    // Starts with the position set by load, because the loop records only changes.
    std::vector<uint8_t> positions = {player->orderIndex};
    uint32_t tick = 0;
    uint8_t lineBefore = 0;
    uint8_t positionBefore = 0;
    // The cap ends the loop if the player never reports a repeat; the position checks below then
    // decide the result.
    while (tick < 20000) {
        // Taken before the tick, because tick() may already have moved both on when it returns
        // true.
        positionBefore = player->orderIndex;
        lineBefore = player->line;
        ++tick;
        // Leaves before recording the position, so a jump back to the start does not appear in the
        // list.
        if (player->tick())
            break;
        if (player->orderIndex != positions.back())
            positions.push_back(player->orderIndex);
    }
    std::vector<uint8_t> expected;
    for (uint8_t p = 0; p < 29; ++p)
        expected.push_back(p);
    EXPECT_EQ(positions, expected);
    // The repeat comes on the tick that plays the last line of the last position.
    EXPECT_EQ(positionBefore, 28);
    EXPECT_EQ(lineBefore, 63);
    // With 64 lines per position and 6 ticks per line, 29 positions last 11136 ticks. The last
    // line plays on the first of its 6 ticks, so the earliest repeat is at 11136 - 5 = 11131.
    EXPECT_GE(tick, 29u * 64u * 6u - 5u);
}

}  // namespace
