// The program from start to finish: play one tune until it repeats or a key is pressed, then
// put the timer back and silence the chip.
#ifndef FMTUNE_HOST_DOS_PROGRAM_DRIVER_H
#define FMTUNE_HOST_DOS_PROGRAM_DRIVER_H

#include <stdint.h>

namespace program_driver {
// DOS calls this vector when the console services see Ctrl-C or Ctrl-Break.
constexpr uint8_t breakVector = 0x23;
}  // namespace program_driver

// Set to 1 by the break entry; the main loop then ends playback the ordinary way.
extern "C" volatile uint8_t breakRequested;

// Plays `image` on the program's player; the result is the program's exit status.
int playTune(const uint8_t* image);

// The main function: plays the tune the program carries.
extern "C" int programMain();

#endif
