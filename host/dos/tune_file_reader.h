// A tune image from a file named on the command line, read with DOS calls into the room the
// program's segment leaves beside code, data and stack, and checked before any player sees it.
#ifndef FMTUNE_HOST_DOS_TUNE_FILE_READER_H
#define FMTUNE_HOST_DOS_TUNE_FILE_READER_H

#include <stdint.h>

// The image, or null after one line "FMTUNE: FILE: why" on standard output. Nothing of the
// machine is touched besides the program's own memory.
const uint8_t* readTuneFile(const char* name);

#endif
