/*
 * Checks gunzip against data that zlib compresses on the spot: exact round trips, the output
 * limit, several members in a row, and damaged input. The helpers build gzip streams in memory,
 * and the tests then alter or join those bytes. A refused input must report its reason and, in the
 * damaged cases, the offset reached, and hand back no data.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "host/native/files/gzip_data.h"

namespace {

std::vector<uint8_t> gzipped(const std::vector<uint8_t>& bytes) {
    // The extra 32 bytes leave room for the gzip wrapper, which is larger than the zlib one
    // compressBound allows for.
    std::vector<uint8_t> out(compressBound(static_cast<uLong>(bytes.size())) + 32);
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // One call with Z_FINISH reaches Z_STREAM_END only if the whole output fits in the buffer.
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::vector<uint8_t> counting(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // The i / 251 term stops the pattern repeating every 256 bytes: byte 0 is 0, but byte 256
        // is 1793 mod 256, which is 1.
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }
    return bytes;
}

TEST(Gunzip, InflatesUpToTheLimitAndNoFurther) {
    constexpr size_t limit = 100000;
    const std::vector<uint8_t> atLimit = counting(limit);
    // The temporary vectors live until the full expression ends, so the pointer holds during the
    // call.
    const GzipResult whole = gunzip(gzipped(atLimit).data(), gzipped(atLimit).size(), limit);
    ASSERT_FALSE(whole.refusal) << whole.refusal.reason;
    EXPECT_EQ(whole.data, atLimit);

    // One byte over is the smallest input that must be refused.
    const std::vector<uint8_t> over = gzipped(counting(limit + 1));
    const GzipResult refused = gunzip(over.data(), over.size(), limit);
    EXPECT_EQ(refused.refusal.reason, "inflates to more than 100000 bytes");
    EXPECT_TRUE(refused.data.empty());
}

// `size` bytes of OPL writes to one register, compressed a mebibyte at a time.
std::vector<uint8_t> gzippedWrites(size_t size) {
    std::vector<uint8_t> piece(size_t{1} << 20);
    for (size_t i = 0; i < piece.size(); ++i) {
        piece[i] = "\x5E\x20\x01"[i % 3];
    }
    std::vector<uint8_t> out(size / 500);
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    for (size_t done = 0; done < size; done += piece.size()) {
        // deflate advances next_in and uses up avail_in, so both are set again for each piece.
        stream.next_in = piece.data();
        stream.avail_in = static_cast<uInt>(piece.size());
        // Only the last piece finishes the stream: for 4 MiB, the pieces at 0, 1 and 2 MiB pass
        // Z_NO_FLUSH and the one at 3 MiB passes Z_FINISH.
        deflate(&stream, done + piece.size() < size ? Z_NO_FLUSH : Z_FINISH);
    }
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A small file that inflates to far more than a log may take is refused as soon as its output
// passes the limit: the rest of its input is never inflated, so no more than the limit is held.
TEST(Gunzip, ABombIsRefusedAtTheLimitLongBeforeItsEnd) {
    const std::vector<uint8_t> bomb = gzippedWrites(4 * maxLogBytes);
    ASSERT_LT(bomb.size(), size_t{300000});
    const GzipResult result = gunzip(bomb.data(), bomb.size());
    EXPECT_EQ(result.refusal.reason, "inflates to more than 64 MiB");
    // The limit is a quarter of the output and the data is uniform, so inflating should stop about
    // a quarter of the way in; a third leaves slack.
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
    // The gzip trailer is 8 bytes, so dropping 10 also cuts into the compressed data.
    std::vector<uint8_t> cut(member.begin(), member.end() - 10);
    std::vector<uint8_t> trailing = member;
    trailing.insert(trailing.end(), {'x', 'y', 'z'});
    std::vector<uint8_t> corrupt = member;
    corrupt[3] = 0xE0;  // reserved flag bits
    // The room made for the output follows the trailer's size, which the inflater checks.
    std::vector<uint8_t> lying = member;
    // The size is stored low byte first, so this sets its top byte: 5000, or 0x00001388, becomes
    // 0xFF001388.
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
        // Matches only the start of the reason, so further detail may follow it.
        EXPECT_EQ(result.refusal.reason.find(c.reason), 0u)
            << c.name << ": " << result.refusal.reason;
        EXPECT_TRUE(result.data.empty()) << c.name;
    }
}

}  // namespace
