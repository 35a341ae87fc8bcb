// The subcommands of the fmtune tool. Each takes the arguments after its name and returns the
// process exit status: 0 done, 1 a tune file or output failed, 2 a usage error.
#ifndef FMTUNE_HOST_NATIVE_COMMANDS_COMMANDS_H
#define FMTUNE_HOST_NATIVE_COMMANDS_COMMANDS_H

#include <string>
#include <vector>

using Arguments = std::vector<std::string>;

// One line on stderr, printf-style, shown as a terminal may safely show it (outcome/shown_text.h):
// what fmtune says there carries paths, names and words from files.
void sayLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

constexpr int exitOk = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

int traceCommand(const Arguments& args);
int buildCommand(const Arguments& args);
int dumpCommand(const Arguments& args);
int imageCommand(const Arguments& args);
int playCommand(const Arguments& args);
int renderCommand(const Arguments& args);
int exportCommand(const Arguments& args);
int infoCommand(const Arguments& args);
int checkCommand(const Arguments& args);
int editCommand(const Arguments& args);
int midiCommand(const Arguments& args);
int bankCommand(const Arguments& args);

#endif
