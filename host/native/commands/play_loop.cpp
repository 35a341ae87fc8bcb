#include "host/native/commands/play_loop.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "host/native/commands/commands.h"
#include "host/native/devices/audio_output.h"
#include "host/native/devices/live_device.h"
#include "host/native/terminal/key_input.h"
#include "host/native/terminal/status_line.h"
#include "host/native/terminal/stop_signals.h"
#include "host/native/terminal/terminal_screen.h"

namespace {

// A stop that the device does not carry out by then (a stalled device) closes it anyway.
constexpr std::chrono::seconds stopTimeout{5};
constexpr int pollMilliseconds = 20;
// The view polls the keyboard faster than the status line, so that its keys feel immediate.
constexpr int viewKeyMilliseconds = 10;
constexpr std::chrono::milliseconds statusInterval{250};
constexpr std::chrono::milliseconds viewInterval{50};

using Clock = std::chrono::steady_clock;

// The end of the play, a key or a signal asks the callback to stop, once; after that the loop
// only waits for the drain, or gives up on a stalled device. An ended play needs no stop: the
// callback is already rendering its release.
class Stopper {
  public:
    explicit Stopper(LiveDevice& device) : device_(device) {}
    bool stopping() const { return stopping_; }
    // Returns false once the stop has taken too long.
    bool poll(bool ended, bool keyToStop) {
        if (!stopping_ && (ended || StopSignals::caught() != 0 || keyToStop)) {
            if (!ended) {
                device_.stopPlay();
            }
            stopping_ = true;
            stopTime_ = Clock::now();
        } else if (stopping_ && Clock::now() - stopTime_ > stopTimeout) {
            return false;
        }
        return true;
    }

  private:
    LiveDevice& device_;
    bool stopping_ = false;
    Clock::time_point stopTime_;
};

// The screen is the view's for the loop only: the terminal is back before the device closes.
bool viewUntilDrained(LiveDevice& device, const AudioOutput& output, KeyMap& controls,
                      const ViewHooks& hooks) {
    TerminalScreen screen;
    Stopper stopper(device);
    Clock::time_point nextDraw = Clock::now();
    bool deviceLost = false;
    while (!device.drained()) {
        // Unlike the status line, the view reads every key even at the end: its keys are its
        // own, and none is left for a program after it.
        const bool ended = device.ended();
        const int key = screen.readKey(stopper.stopping() ? pollMilliseconds : viewKeyMilliseconds);
        const ViewAction action = key >= 0 ? controls.press(key) : ViewAction::None;
        if (!stopper.poll(ended, action == ViewAction::Quit)) {
            break;
        }
        if (hooks.afterKey) {
            hooks.afterKey(action, stopper.stopping());
        }
        device.setControls(LiveControls::of(controls.settings()));
        if (!output.running()) {
            deviceLost = true;
            break;
        }
        // A key redraws at once, so that what it changed shows without waiting for the meters.
        if (Clock::now() >= nextDraw || key >= 0) {
            controls.setVisibleChannels(channelsThatFit(screen.width()));
            PageFit fit;
            screen.draw(hooks.layout(controls.settings(), screen.width(), screen.height(), &fit));
            controls.setPageFit(fit);
            nextDraw = Clock::now() + viewInterval;
        }
    }
    return !deviceLost;
}

}  // namespace

bool runStatusLoop(LiveDevice& device, AudioOutput& output, StatusLine& status,
                   const std::function<StatusReport()>& report, const PollStep& step) {
    const auto show = [&] {
        const StatusReport now = report();
        status.show(now.text, now.stage);
    };
    KeyInput keys;
    Stopper stopper(device);
    Clock::time_point nextStatus = Clock::now();
    bool deviceLost = false;
    while (!device.drained()) {
        // As in the DOS program, the end of the play is looked at before the keyboard: once the
        // tune has repeated, a waiting key is left for whoever reads next. Only one key is taken:
        // once stopping, a sleep paces the loop instead of the key test.
        const bool ended = device.ended();
        const bool wasStopping = stopper.stopping();
        if (!stopper.poll(ended, !wasStopping && !ended && StopSignals::caught() == 0 &&
                                     keys.takeKey(pollMilliseconds))) {
            break;
        }
        if (wasStopping) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pollMilliseconds));
        }
        if (step) {
            step(stopper.stopping());
        }
        if (!output.running()) {
            deviceLost = true;
            break;
        }
        if (Clock::now() >= nextStatus) {
            show();
            nextStatus += statusInterval;
        }
    }
    output.close();
    show();
    status.finish();
    return !deviceLost;
}

bool runViewLoop(LiveDevice& device, AudioOutput& output, KeyMap& controls,
                 const ViewHooks& hooks) {
    const bool kept = viewUntilDrained(device, output, controls, hooks);
    output.close();
    return kept;
}

int deviceLostExit(const AudioOutput& output) {
    sayLine("fmtune play: %s\n", output.lostLine().c_str());
    return exitFailed;
}
