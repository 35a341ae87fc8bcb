// Interrupts (SIGINT, SIGTERM, SIGHUP) caught as a request to stop, so that a command ends
// through its own clean path: chip silenced, terminal restored, audio closed, no partial output
// file. The previous handlers come back when the object is destroyed; the command then ends the
// process by the same signal, so the caller still sees that it was interrupted.
#ifndef FMTUNE_HOST_NATIVE_TERMINAL_STOP_SIGNALS_H
#define FMTUNE_HOST_NATIVE_TERMINAL_STOP_SIGNALS_H

class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal caught since construction, or 0.
    static int caught();
};

// After every clean-up has run: ends the process by `signal` with its default action. Returns
// only if the signal does not end processes.
void endBySignal(int signal);

#endif
