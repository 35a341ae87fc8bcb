#include "player/tune_image.h"

// A command brings two bytes, an instrument one, a note one.
const uint8_t entrySize[8] = {0, 2, 1, 3, 1, 3, 2, 4};
