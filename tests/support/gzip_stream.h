// gzip data made to order for tests, through zlib: of a few bytes, or of pieces repeated to
// hundreds of MiB without holding what they inflate to.
#ifndef FMTUNE_TESTS_SUPPORT_GZIP_STREAM_H
#define FMTUNE_TESTS_SUPPORT_GZIP_STREAM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class GzipStream {
  public:
    GzipStream();
    ~GzipStream();
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    void add(const std::vector<uint8_t>& bytes, size_t times = 1);
    // One whole member; the stream takes nothing more after it.
    std::vector<uint8_t> finish();

  private:
    struct Deflater;
    std::unique_ptr<Deflater> deflater_;
};

std::vector<uint8_t> gzipped(const std::vector<uint8_t>& bytes);

#endif
