// A tune that keeps the player as busy as the format allows: all nine channels play a note on
// every line, each with a running instrument riff and channel riff, and pitch, volume and tone
// slides going on all three effect slots.
#ifndef FMTUNE_BENCH_BUSY_TUNE_H
#define FMTUNE_BENCH_BUSY_TUNE_H

#include <cstdint>
#include <vector>

std::vector<uint8_t> busyTuneImage();

#endif
