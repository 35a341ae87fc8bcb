// What play, render, info and trace do when their file is a register log rather than a tune.
// Each returns the process exit status, as the commands do.
#ifndef FMTUNE_HOST_NATIVE_COMMANDS_LOG_COMMANDS_H
#define FMTUNE_HOST_NATIVE_COMMANDS_LOG_COMMANDS_H

#include <cstdint>
#include <string>

#include "host/native/files/sound_file_writer.h"

// `view`: the full-screen view on the terminal, else the status line (none when quiet).
int playLog(const std::string& path, bool quiet, bool view);
// A gain in dB, or a loudness in LUFS to normalise to.
struct LogGain {
    bool normalize = false;
    double value = 0;
};
// `loops` >= 1: passes through the log, going back to its loop point between them (a log
// without a loop plays once).
int renderLog(const std::string& path, const std::string& output, SoundFileFormat format,
              uint32_t rate, uint32_t loops, LogGain gain = {});
int infoLog(const std::string& path);
int traceLog(const std::string& path);

#endif
