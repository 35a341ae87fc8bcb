// The tune the program carries, as a constant image among its static data.
#ifndef FMTUNE_TUNE_BUILTIN_TUNE_H
#define FMTUNE_TUNE_BUILTIN_TUNE_H

#include <stdint.h>

extern const uint8_t builtinTuneImage[];
extern const uint16_t builtinTuneSize;

#endif
