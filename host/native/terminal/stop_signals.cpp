/*
 * Records the first stop signal in a flag that commands poll, and can later end the process by
 * that signal. The flag and the saved actions are shared by the whole process, so only one
 * StopSignals may live at a time.
 */
#include "host/native/terminal/stop_signals.h"

#include <signal.h>

namespace {

volatile sig_atomic_t caughtSignal = 0;

const int stopSignalNumbers[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[sizeof stopSignalNumbers / sizeof stopSignalNumbers[0]];

void onStopSignal(int signal) {
    if (caughtSignal == 0) {
        caughtSignal = signal;
    }
}

}  // namespace

StopSignals::StopSignals() {
    caughtSignal = 0;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART, a blocking call such as a read returns with EINTR instead of resuming.
    action.sa_flags = 0;
    int i = 0;
    for (int signal : stopSignalNumbers) {
        sigaction(signal, &action, &previousActions[i++]);
    }
}

StopSignals::~StopSignals() {
    int i = 0;
    for (int signal : stopSignalNumbers) {
        sigaction(signal, &previousActions[i++], nullptr);
    }
}

int StopSignals::caught() {
    return caughtSignal;
}

void endBySignal(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // A blocked signal would only stay pending after raise.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal);
}
