#include "host/native/files/gzip_data.h"

#include <zlib.h>

#include <algorithm>

namespace {

constexpr int gzipOnly = 16 + MAX_WBITS;
constexpr size_t chunk = 65536;

GzipResult failure(size_t offset, std::string reason) {
    GzipResult result;
    result.failed = true;
    result.offset = offset;
    result.reason = std::move(reason);
    return result;
}

}  // namespace

GzipResult gunzip(const uint8_t* compressed, size_t size) {
    GzipResult result;
    z_stream stream{};
    if (inflateInit2(&stream, gzipOnly) != Z_OK) {
        return failure(0, "cannot start zlib's inflater");
    }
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
        if (produced > maxInflatedSize - result.data.size()) {
            inflateEnd(&stream);
            return failure(
                at, "inflates to more than " + std::to_string(maxInflatedSize >> 20) + " MiB");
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
