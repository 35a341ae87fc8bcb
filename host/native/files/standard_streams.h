// Standard input, output and error as a command finds them. One that was closed when fmtune
// started (`fmtune render -o - >&-`) gets a stand-in first thing, so that the next file opened
// cannot take its number and have a command's output copied onto itself; the stand-in is
// /dev/null opened the other way round, so that writing to a closed standard output (or reading
// a closed standard input) still fails, as it would have, with EBADF.
#ifndef FMTUNE_HOST_NATIVE_FILES_STANDARD_STREAMS_H
#define FMTUNE_HOST_NATIVE_FILES_STANDARD_STREAMS_H

// Before anything else opens a file.
void holdClosedStandardStreams();

// Standard output was closed at the start: nothing written there arrives anywhere.
bool standardOutputClosed();

#endif
