// What play, info and trace do when their file is a register log rather than a tune (render
// takes both through one job).
// Each returns the process exit status, as the commands do.
#ifndef FMTUNE_HOST_NATIVE_COMMANDS_LOG_COMMANDS_H
#define FMTUNE_HOST_NATIVE_COMMANDS_LOG_COMMANDS_H

#include <cstdint>
#include <string>

#include "host/common/file_intake.h"

class LivePeers;

// Each takes a log the intake read without refusal.
// `view`: the full-screen view on the terminal, else the status line (none when quiet).
int playLog(TakenInput file, bool quiet, bool view, LivePeers& peers);
int infoLog(const TakenInput& file);
int traceLog(const TakenInput& file);

#endif
