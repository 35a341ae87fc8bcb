// The program's few lines of text, written to standard output through DOS.
#ifndef FMTUNE_HOST_DOS_CONSOLE_TEXT_H
#define FMTUNE_HOST_DOS_CONSOLE_TEXT_H

#include <stdint.h>

void writeText(const char* text);
void writeDecimal(uint32_t value);
// DOS text ends its lines with a carriage return and a line feed.
void writeLineEnd();

#endif
