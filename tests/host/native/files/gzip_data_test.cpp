/*
 * Checks that gunzip either gives back all the bytes or refuses with a reason, an input offset and
 * no data. Inputs are packed in memory by test helpers, then inflated under an explicit limit or
 * the default one. The damaged inputs are edited copies of one good member, so each differs from
 * it in one known way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/native/files/gzip_data.h"
#include "tests/support/gzip_stream.h"

namespace {

// The quotient shifts the pattern by one every 251 bytes, so it does not simply repeat after 256:
// byte 0 is 0, but byte 256 is 1792 + 1 = 1793, stored as 1.
std::vector<uint8_t> counting(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }
    return bytes;
}

TEST(Gunzip, InflatesUpToTheLimitAndNoFurther) {
    constexpr size_t limit = 100000;
    const std::vector<uint8_t> atLimit = counting(limit);
    const std::vector<uint8_t> packed = gzipped(atLimit);
    const GzipResult whole = gunzip(packed.data(), packed.size(), limit);
    ASSERT_FALSE(whole.refusal) << whole.refusal.reason;
    EXPECT_EQ(whole.data, atLimit);

    // One byte more than the size just accepted, so a limit that is off by one fails one half of
    // the test or the other.
    const std::vector<uint8_t> over = gzipped(counting(limit + 1));
    const GzipResult refused = gunzip(over.data(), over.size(), limit);
    EXPECT_EQ(refused.refusal.reason, "inflates to more than 100000 bytes");
    EXPECT_TRUE(refused.data.empty());
}

// A small file that inflates to far more than a log may take is refused as soon as its output
// passes the limit: the rest of its input is never inflated, so no more than the limit is held.
TEST(Gunzip, ABombIsRefusedAtTheLimitLongBeforeItsEnd) {
    std::vector<uint8_t> writes;
    for (int i = 0; i < 1 << 18; ++i) {
        writes.insert(writes.end(), {0x5E, 0x20, 0x01});
    }
    GzipStream stream;
    stream.add(writes, 4 * maxLogBytes / writes.size());
    const std::vector<uint8_t> bomb = stream.finish();
    ASSERT_LT(bomb.size(), size_t{300000});
    const GzipResult result = gunzip(bomb.data(), bomb.size());
    EXPECT_EQ(result.refusal.reason, "inflates to more than 64 MiB");
    // The whole output is about four times the limit, so the limit is passed roughly a quarter of
    // the way through the input; a third leaves some margin.
    EXPECT_LT(result.refusal.offset, bomb.size() / 3);
}

TEST(Gunzip, RefusesWhatIsNotOneOrMoreWholeMembers) {
    const std::vector<uint8_t> plain = counting(5000);
    const std::vector<uint8_t> member = gzipped(plain);
    std::vector<uint8_t> two = member;
    two.insert(two.end(), member.begin(), member.end());
    std::vector<uint8_t> twice = plain;
    twice.insert(twice.end(), plain.begin(), plain.end());
    const GzipResult both = gunzip(two.data(), two.size());
    ASSERT_FALSE(both.refusal) << both.refusal.reason;
    EXPECT_EQ(both.data, twice);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t offset;
        const char* reason;
    };
    // Takes off the 8-byte trailer and the last 2 bytes before it.
    std::vector<uint8_t> cut(member.begin(), member.end() - 10);
    std::vector<uint8_t> trailing = member;
    trailing.insert(trailing.end(), {'x', 'y', 'z'});
    std::vector<uint8_t> corrupt = member;
    corrupt[3] = 0xE0;  // reserved flag bits
    // The room made for the output follows the trailer's size, which the inflater checks.
    std::vector<uint8_t> lying = member;
    // The trailer ends with the size, lowest byte first, so 5000 (0x00001388) becomes 0xFF001388.
    lying[lying.size() - 1] = 0xFF;
    const Case cases[] = {
        {"cut short", cut, cut.size(), "the compressed data ends early"},
        {"bytes after the end", trailing, member.size(),
         "bytes after the end of the compressed data"},
        {"a reserved flag", corrupt, 4, "not valid gzip data"},
        {"a trailer claiming 4 GiB", lying, member.size(),
         "not valid gzip data: incorrect length check"},
    };
    for (const Case& c : cases) {
        const GzipResult result = gunzip(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(result.refusal.offset, c.offset) << c.name;
        // Position 0 means the reason starts with the expected text; whatever follows is left
        // open.
        EXPECT_EQ(result.refusal.reason.find(c.reason), 0u)
            << c.name << ": " << result.refusal.reason;
        EXPECT_TRUE(result.data.empty()) << c.name;
    }
}

}  // namespace
