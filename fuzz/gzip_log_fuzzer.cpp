// Arbitrary bytes through the gzip inflater, and whatever it inflates through the log readers.
#include "fuzz/log_reader_checks.h"
#include "host/native/files/gzip_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const GzipResult inflated = gunzip(data, size);
    if (inflated.failed) {
        if (inflated.reason.empty() || inflated.offset > size || !inflated.data.empty()) {
            std::abort();
        }
        return 0;
    }
    if (inflated.data.size() > maxInflatedSize) {
        std::abort();
    }
    RegisterLog log;
    checkReadLog(readRegisterLog(inflated.data.data(), inflated.data.size(), log), log,
                 inflated.data.size());
    return 0;
}
