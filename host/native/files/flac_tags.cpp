/*
 * Copies a finished FLAC file with its comments replaced. The metadata blocks are read into
 * memory, with old comment blocks dropped and only their vendor string kept; the new comment block
 * is put second, the head is written, and the audio follows unchanged in chunks. `offset` links
 * the two halves: after the metadata loop it must stand on the first byte of audio. Reading by
 * offset leaves the source's own file position alone. A failure can leave the target partly
 * written, so the caller commits it only on success.
 */
#include "host/native/files/flac_tags.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "host/native/files/output_file.h"

namespace {

constexpr uint8_t lastBlockBit = 0x80;
constexpr uint8_t streamInfoType = 0;
constexpr uint8_t commentType = 4;
constexpr size_t blockHeaderSize = 4;
constexpr size_t copyChunk = 1 << 16;

// pread may give fewer bytes than asked for, so it is repeated until all are there. The end of the
// file before that is a failure, while a size of 0, as for an empty block, succeeds without
// reading.
bool readAt(int fd, uint64_t offset, uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        data += got;
        size -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

// Lengths inside a Vorbis comment are little-endian, unlike those in FLAC's block headers: 258 is
// written as 02 01 00 00.
void append32le(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

struct Block {
    uint8_t type;
    std::vector<uint8_t> body;
};

}  // namespace

Refusal copyFlacWithComments(int source, OutputFile& target,
                             const std::vector<std::string>& comments) {
    const auto broken = [] {
        return Refusal::because("the FLAC file just written cannot be read back");
    };
    uint8_t magic[4];
    if (!readAt(source, 0, magic, 4) || std::memcmp(magic, "fLaC", 4) != 0) {
        return broken();
    }
    // The metadata blocks, up to the one marked last; the audio follows.
    std::vector<Block> blocks;
    std::string vendor;
    uint64_t offset = 4;
    for (bool last = false; !last;) {
        uint8_t header[blockHeaderSize];
        if (!readAt(source, offset, header, blockHeaderSize)) {
            return broken();
        }
        // The top bit of the first byte marks the last block and the other seven hold the type:
        // 0x84 is a comment block that ends the metadata.
        last = (header[0] & lastBlockBit) != 0;
        // A 24-bit big-endian length that leaves out the header: 00 01 02 is 258.
        const size_t length = size_t{header[1]} << 16 | size_t{header[2]} << 8 | header[3];
        Block block{static_cast<uint8_t>(header[0] & ~lastBlockBit), std::vector<uint8_t>(length)};
        if (!readAt(source, offset + blockHeaderSize, block.body.data(), length)) {
            return broken();
        }
        offset += blockHeaderSize + length;
        if (block.type == commentType) {
            // The body opens with a four-byte vendor length. This test keeps `length - 4` from
            // wrapping below zero, and the next one keeps the copy inside the body; if either
            // fails, the vendor stays as it was.
            if (length >= 4) {
                const size_t vendorLength = size_t{block.body[0]} | size_t{block.body[1]} << 8 |
                                            size_t{block.body[2]} << 16 |
                                            size_t{block.body[3]} << 24;
                if (vendorLength <= length - 4) {
                    vendor.assign(block.body.begin() + 4,
                                  block.body.begin() + 4 + static_cast<ptrdiff_t>(vendorLength));
                }
            }
            // Dropped even when it was marked last, as the marks are set anew when the head is
            // written.
            continue;
        }
        blocks.push_back(std::move(block));
    }
    // Also ensures that there is a first block for the insertion below to go behind.
    if (blocks.empty() || blocks.front().type != streamInfoType) {
        return broken();
    }
    // The order is fixed: vendor length, vendor, number of comments, then each comment behind its
    // own length. FLAC leaves out the framing bit that ends this data in Ogg Vorbis.
    Block tags{commentType, {}};
    append32le(tags.body, static_cast<uint32_t>(vendor.size()));
    tags.body.insert(tags.body.end(), vendor.begin(), vendor.end());
    append32le(tags.body, static_cast<uint32_t>(comments.size()));
    for (const std::string& comment : comments) {
        append32le(tags.body, static_cast<uint32_t>(comment.size()));
        tags.body.insert(tags.body.end(), comment.begin(), comment.end());
    }
    // The stream information must stay first; the comments go right after it.
    blocks.insert(blocks.begin() + 1, std::move(tags));

    std::vector<uint8_t> head(magic, magic + 4);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const size_t length = blocks[i].body.size();
        // Only the final block gets the last mark, whatever the source had. With just stream
        // information and comments, the two first bytes are 0x00 and 0x84.
        head.push_back(static_cast<uint8_t>(blocks[i].type | (i + 1 == blocks.size() ? 0x80 : 0)));
        head.push_back(static_cast<uint8_t>(length >> 16));
        head.push_back(static_cast<uint8_t>(length >> 8));
        head.push_back(static_cast<uint8_t>(length));
        head.insert(head.end(), blocks[i].body.begin(), blocks[i].body.end());
    }
    if (Refusal refusal = target.write(head.data(), head.size())) {
        return refusal;
    }
    std::vector<uint8_t> chunk(copyChunk);
    for (;;) {
        const ssize_t got = ::pread(source, chunk.data(), chunk.size(), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return broken();
        }
        // Nothing more to read means that all the audio is copied; committing the target is left
        // to the caller.
        if (got == 0) {
            return {};
        }
        if (Refusal refusal = target.write(chunk.data(), static_cast<size_t>(got))) {
            return refusal;
        }
        offset += static_cast<uint64_t>(got);
    }
}
