// Arbitrary bytes through the gzip inflater, and whatever it inflates through the log readers.
// The inflater's cap is a mebibyte here rather than a log's limit, so that inputs of the
// fuzzer's size reach it and the refusal at the cap is fuzzed too.
#include "fuzz/log_reader_checks.h"
#include "host/native/files/gzip_data.h"
#include "playback/log_readers/log_reader.h"

namespace {

constexpr size_t inflateCap = size_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GzipResult inflated = gunzip(data, size, inflateCap);
    if (inflated.refusal) {
        if (!inflated.refusal.hasOffset() || inflated.refusal.offset > size ||
            !inflated.data.empty()) {
            std::abort();
        }
        return 0;
    }
    if (inflated.data.size() > inflateCap) {
        std::abort();
    }
    const size_t inflatedSize = inflated.data.size();
    RegisterLog log;
    checkReadLog(readRegisterLog(std::move(inflated.data), log), log, inflatedSize);
    return 0;
}
