#include "host/native/files/gzip_data.h"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

constexpr int gzipOnly = 16 + MAX_WBITS;
constexpr size_t chunk = 65536;
constexpr size_t gzipTrailer = 8;  // CRC-32, then the inflated size modulo 2^32

GzipResult failure(size_t offset, std::string reason) {
    GzipResult result;
    result.refusal = Refusal::at(offset, std::move(reason));
    return result;
}

// The last member's trailer says how large it inflates, modulo 2^32: room for that, up to the
// limit, saves growing the output (and holding it twice while it moves) for a file of one
// member. A trailer that says otherwise only costs the growth it would have saved.
void reserveForTrailer(const uint8_t* compressed, size_t size, size_t limit,
                       std::vector<uint8_t>& out) {
    if (size < gzipTrailer) {
        return;
    }
    const uint8_t* isize = compressed + size - 4;
    const uint32_t stated = static_cast<uint32_t>(isize[0]) | static_cast<uint32_t>(isize[1]) << 8 |
                            static_cast<uint32_t>(isize[2]) << 16 |
                            static_cast<uint32_t>(isize[3]) << 24;
    out.reserve(std::min<size_t>(stated, limit));
}

std::string sizeText(size_t bytes) {
    const bool wholeMiB = bytes % (size_t{1} << 20) == 0;
    return wholeMiB ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

}  // namespace

GzipResult gunzip(const uint8_t* compressed, size_t size, size_t limit) {
    GzipResult result;
    z_stream stream{};
    if (inflateInit2(&stream, gzipOnly) != Z_OK) {
        return failure(0, "cannot start zlib's inflater");
    }
    reserveForTrailer(compressed, size, limit, result.data);
    size_t consumed = 0;
    uint8_t buffer[chunk];
    int status = Z_OK;
    for (;;) {
        if (stream.avail_in == 0 && consumed < size) {
            // zlib counts in unsigned int; hand the input over in pieces it can count.
            const size_t piece = std::min<size_t>(size - consumed, size_t{1} << 30);
            stream.next_in = const_cast<Bytef*>(compressed + consumed);
            stream.avail_in = static_cast<uInt>(piece);
            consumed += piece;
        }
        stream.next_out = buffer;
        stream.avail_out = static_cast<uInt>(sizeof buffer);
        status = inflate(&stream, Z_NO_FLUSH);
        const size_t produced = sizeof buffer - stream.avail_out;
        const size_t at = consumed - stream.avail_in;
        // No progress is possible only when the input has run out before the member's end.
        if (status == Z_BUF_ERROR && stream.avail_in == 0 && consumed == size) {
            break;
        }
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            const std::string why = stream.msg != nullptr ? stream.msg : "corrupt data";
            inflateEnd(&stream);
            return failure(at, "not valid gzip data: " + why);
        }
        if (produced > limit - result.data.size()) {
            inflateEnd(&stream);
            return failure(at, "inflates to more than " + sizeText(limit));
        }
        result.data.insert(result.data.end(), buffer, buffer + produced);
        if (status == Z_STREAM_END) {
            if (at == size) {
                break;
            }
            // Another member may follow; anything else after the end is not ours to guess at.
            if (size - at < 2 || compressed[at] != 0x1F || compressed[at + 1] != 0x8B) {
                inflateEnd(&stream);
                return failure(at, "bytes after the end of the compressed data");
            }
            inflateReset(&stream);
        }
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        return failure(size, "the compressed data ends early");
    }
    return result;
}
