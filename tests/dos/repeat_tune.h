// A short tune for the DOS program's tests: one sustained sine note from the first tick, a
// second note half way, and the repeat after one 64-line pattern at speed 3 and 52 ticks a
// second, about 3.7 seconds in.
#ifndef FMTUNE_TESTS_DOS_REPEAT_TUNE_H
#define FMTUNE_TESTS_DOS_REPEAT_TUNE_H

#include <cstdint>
#include <vector>

namespace repeat_tune {
constexpr unsigned ticksPerLine = 3;
// Line n plays on tick 1 + 3n; the tick that plays line 63 enters order position 0 again.
constexpr unsigned ticksUntilRepeat = 1 + 63 * ticksPerLine;
constexpr int16_t tickRate = 52;
}  // namespace repeat_tune

std::vector<uint8_t> repeatTuneImage();

#endif
