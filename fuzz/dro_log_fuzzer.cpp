// Arbitrary bytes through the DOSBox capture reader, and what it accepts through a cursor and the
// play model.
#include "fuzz/log_reader_checks.h"
#include "playback/log_readers/dro_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegisterLog log;
    checkReadLog(readDroLog(std::vector<uint8_t>(data, data + size), log), log, size);
    return 0;
}
