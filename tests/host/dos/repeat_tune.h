// A short tune for the DOS program's tests: one sustained sine note from the first tick, a
// second note half way, and the repeat after one 64-line pattern at speed 3 and 52 ticks a
// second, about 3.7 seconds in.
#ifndef FMTUNE_TESTS_HOST_DOS_REPEAT_TUNE_H
#define FMTUNE_TESTS_HOST_DOS_REPEAT_TUNE_H

#include <cstdint>
#include <vector>

namespace repeat_tune {
constexpr unsigned ticksPerLine = 3;
// Line n plays on tick 1 + 3n; the tick that plays line 63 enters order position 0 again.
constexpr unsigned ticksUntilRepeat = 1 + 63 * ticksPerLine;
constexpr int16_t tickRate = 52;
}  // namespace repeat_tune

std::vector<uint8_t> repeatTuneImage();

// A tune file the program must refuse: pattern 0, which the order list plays, holds one line
// record whose channel entry wants a note byte past the block's end (at offset 0x1d).
std::vector<uint8_t> corruptTuneImage();

#endif
