// Arbitrary bytes through the gzip inflater, and whatever it inflates through the log readers.
#include "fuzz/log_reader_checks.h"
#include "host/native/files/gzip_data.h"
#include "playback/logs/log_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GzipResult inflated = gunzip(data, size);
    if (inflated.failed) {
        if (inflated.reason.empty() || inflated.offset > size || !inflated.data.empty()) {
            std::abort();
        }
        return 0;
    }
    if (inflated.data.size() > maxInflatedSize) {
        std::abort();
    }
    const size_t inflatedSize = inflated.data.size();
    RegisterLog log;
    checkReadLog(readRegisterLog(std::move(inflated.data), log), log, inflatedSize);
    return 0;
}
