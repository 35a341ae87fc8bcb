// Register logs from files: VGM (plain or gzip'd) and DOSBox raw OPL captures, told apart from
// tune images by their first bytes.
#ifndef FMTUNE_HOST_NATIVE_FILES_LOG_FILE_H
#define FMTUNE_HOST_NATIVE_FILES_LOG_FILE_H

#include <string>

#include "playback/logs/register_log.h"

struct LogFile {
    RegisterLog log;
    std::string name;
    bool compressed = false;
    std::string error;  // one line for stderr: file name, reason and offset; empty when read
};

// True when the file exists and begins like a register log; a file that cannot be read is left
// to the tune path, which says why.
bool isRegisterLogFile(const std::string& path);

LogFile readLogFile(const std::string& path);

#endif
