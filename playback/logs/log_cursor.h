// A register log's writes, one at a time and in order, decoded from its bytes as they are wanted:
// the whole of a play's memory for a log is its bytes and this. It walks with the decoder the
// reader checked the log with, so it meets no command it cannot decode.
#ifndef FMTUNE_PLAYBACK_LOGS_LOG_CURSOR_H
#define FMTUNE_PLAYBACK_LOGS_LOG_CURSOR_H

#include "playback/logs/log_step.h"
#include "playback/logs/register_log.h"

class LogCursor {
  public:
    // On the log's first write. The log must outlive the cursor.
    explicit LogCursor(const RegisterLog& log);

    bool atEnd() const { return ended_; }
    // The write the cursor is on; only when not at the end.
    const LogWrite& write() const { return write_; }
    // On to the next write, or to the end.
    void advance() { seekWrite(); }

    // Back to the first write, or to the first write at or after the loop point (the first
    // write, for a log that does not loop).
    void toStart();
    void toLoop();

  private:
    void seekWrite();

    const RegisterLog* log_;
    LogStepper step_;
    LogPlace place_;
    LogWrite write_{};
    bool ended_ = false;
};

#endif
