/*
 * Takes the first blank-separated word of the DOS command tail as a tune file name or the /?
 * switch, then checks only whether another word follows.
 */
#include "host/dos/command_line.h"

#include "host/dos/platform.h"

namespace {

constexpr char carriageReturn = '\r';

bool isSeparator(char c) {
    return c == ' ' || c == '\t';
}

// The tail ends at its count or at the carriage return DOS puts after it, whichever is first.
bool atEnd(const char* tail, uint8_t length, uint8_t at) {
    return at >= length || tail[at] == carriageReturn;
}

uint8_t skipSeparators(const char* tail, uint8_t length, uint8_t at) {
    while (!atEnd(tail, length, at) && isSeparator(tail[at])) {
        ++at;
    }
    return at;
}

}  // namespace

CommandLine readCommandLine() {
    CommandLine line;
    uint8_t length = 0;
    const char* tail = commandTail(length);
    uint8_t at = skipSeparators(tail, length, 0);
    if (atEnd(tail, length, at)) {
        // A tail that is empty or all blanks keeps the default kind, BuiltInTune.
        return line;
    }
    uint8_t size = 0;
    // Stops with size at 127 at the latest, which leaves the last element for the 0 byte.
    while (!atEnd(tail, length, at) && !isSeparator(tail[at]) && size + 1u < sizeof line.file) {
        line.file[size++] = tail[at++];
    }
    line.file[size] = 0;
    const bool help = size == 2 && line.file[0] == '/' && line.file[1] == '?';
    line.kind = help ? CommandLine::Usage : CommandLine::TuneFile;
    // Blanks after the word are skipped first, so they don't count as an argument; a second word
    // overrides even /?.
    if (!atEnd(tail, length, skipSeparators(tail, length, at))) {
        line.kind = CommandLine::TooManyArguments;
    }
    return line;
}
