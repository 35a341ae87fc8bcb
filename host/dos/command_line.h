// What the program was asked to do: FMTUNE, FMTUNE FILE or FMTUNE /?.
#ifndef FMTUNE_HOST_DOS_COMMAND_LINE_H
#define FMTUNE_HOST_DOS_COMMAND_LINE_H

#include <stdint.h>

struct CommandLine {
    enum Kind : uint8_t { BuiltInTune, TuneFile, Usage, TooManyArguments } kind = BuiltInTune;
    // The file as typed, ended by a 0 byte, for DOS's open call and for messages. The tail
    // holds at most 127 characters, so it always fits.
    char file[128] = {};
};

CommandLine readCommandLine();

#endif
