// fmtune trace of a register log: its writes as the play model applies them, one line each.
#include <cstdio>

#include "host/native/commands.h"
#include "host/native/log_commands.h"
#include "host/native/log_file.h"

int traceLog(const std::string& path) {
    const LogFile file = readLogFile(path);
    if (!file.error.empty()) {
        std::fprintf(stderr, "fmtune trace: %s\n", file.error.c_str());
        return exitFailed;
    }
    for (const LogWrite& write : file.log.writes) {
        std::printf("%llu %03x %02x\n",
                    static_cast<unsigned long long>(logFrame(write.time, file.log.timeRate)),
                    write.reg, write.value);
    }
    std::fflush(stdout);
    return std::ferror(stdout) ? exitFailed : exitOk;
}
