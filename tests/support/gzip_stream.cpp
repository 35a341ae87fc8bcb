/*
 * Compresses pieces one after another into a single gzip member, holding only the compressed
 * bytes. The constructor opens the zlib stream, add feeds it, finish ends the member and moves the
 * output out, and the destructor frees zlib's state.
 */
#include "tests/support/gzip_stream.h"

#include <zlib.h>

#include <utility>

struct GzipStream::Deflater {
    z_stream stream{};
    std::vector<uint8_t> out;
    uint8_t buffer[1 << 16];

    // Runs the deflater over what it was handed, keeping all it makes.
    void drain(int flush) {
        int status = Z_OK;
        // A completely filled buffer may mean that more output is waiting, so deflate runs again
        // until it leaves room.
        do {
            stream.next_out = buffer;
            stream.avail_out = sizeof buffer;
            status = deflate(&stream, flush);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0 && status != Z_STREAM_END);
    }
};

GzipStream::GzipStream() : deflater_(std::make_unique<Deflater>()) {
    // Adding 16 to the window bits makes zlib write a gzip header and trailer.
    deflateInit2(&deflater_->stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
}

GzipStream::~GzipStream() {
    deflateEnd(&deflater_->stream);
}

void GzipStream::add(const std::vector<uint8_t>& bytes, size_t times) {
    for (size_t i = 0; i < times; ++i) {
        deflater_->stream.next_in = const_cast<Bytef*>(bytes.data());
        deflater_->stream.avail_in = static_cast<uInt>(bytes.size());
        deflater_->drain(Z_NO_FLUSH);
    }
}

std::vector<uint8_t> GzipStream::finish() {
    deflater_->stream.avail_in = 0;
    deflater_->drain(Z_FINISH);
    return std::move(deflater_->out);
}

std::vector<uint8_t> gzipped(const std::vector<uint8_t>& bytes) {
    GzipStream stream;
    stream.add(bytes);
    return stream.finish();
}
