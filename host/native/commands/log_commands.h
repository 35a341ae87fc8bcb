// What play, info and trace do when their file is a register log rather than a tune (render
// takes both through one job).
// Each returns the process exit status, as the commands do.
#ifndef FMTUNE_HOST_NATIVE_COMMANDS_LOG_COMMANDS_H
#define FMTUNE_HOST_NATIVE_COMMANDS_LOG_COMMANDS_H

#include <cstdint>
#include <string>

#include "host/common/file_intake.h"

struct TrackRun;
struct TrackWay;

// Each takes a log the intake read without refusal. playLog plays it as one track of a playlist
// (host/native/commands/play_tracks.h); the caller catches the stop signals.
TrackRun playLog(TakenInput file, const TrackWay& way);
int infoLog(const TakenInput& file);
int traceLog(const TakenInput& file);

#endif
